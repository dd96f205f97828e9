/*
 * Lays out a few labels and an OK button, with the device line left blank until a callback, run
 * once from the event loop after the first show, supplies its text.
 */
#include "app/AboutDlg.h"

#include "core/CFormat.h"
#include "core/ReleaseVersion.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace lumo {

CAboutDlg::CAboutDlg(const std::string& version, std::function<bool(std::string&)> versionQuery,
                     QWidget* parent)
    : QDialog(parent), versionQuery_(std::move(versionQuery)) {
    setWindowTitle(QStringLiteral("About LUMO"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("LUMO"), this);
    QFont big = name->font();
    // Scales the style's own size, so a 10 point label font becomes 16 point.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    programVersion_ =
        new QLabel(QString::fromStdString(cformat("Version: %s", version.c_str())), this);
    programVersion_->setObjectName(QStringLiteral("1063"));
    layout->addWidget(programVersion_);
    deviceVersion_ = new QLabel(this);
    deviceVersion_->setObjectName(QStringLiteral("1000"));
    deviceVersion_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(deviceVersion_);
    // The release of the programs installed, beside the version text the reports carry.
    releaseVersion_ =
        new QLabel(QString::fromStdString(cformat("Release %s", lumo::releaseVersion())), this);
    releaseVersion_->setObjectName(QStringLiteral("release"));
    layout->addWidget(releaseVersion_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

void CAboutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event again when a hidden box is reopened; the flag, set before the timer is
    // started, keeps a second query from being queued.
    if (queried_) return;
    queried_ = true;
    // After the box has painted: the query may take the device's time-outs.
    QTimer::singleShot(0, this, [this] {
        // With the dialog as the timer's context, closing and destroying it first drops this call.
        // An unset callback or a false return leaves the label blank.
        std::string line;
        if (versionQuery_ && versionQuery_(line))
            deviceVersion_->setText(QString::fromStdString(line));
    });
}

} // namespace lumo
