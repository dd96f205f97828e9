/*
 * Runs Qt's modal open-file dialog, filtered to plan files, and turns the empty name of a
 * cancelled dialog into nullopt.
 */
#include "execution/PlanFileDialog.h"

#include <QFileDialog>

namespace lumo {

std::optional<std::string> askPlanFile(QWidget* parent, const std::string& folder) {
    const QString file = QFileDialog::getOpenFileName(
        parent, QString(), QString::fromStdString(folder), QStringLiteral("Test Plan (*.plan)"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

} // namespace lumo
