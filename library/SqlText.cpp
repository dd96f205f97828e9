#include "library/SqlText.h"

namespace lumo {

std::string sqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("unknown database error");
    // PostgreSQL's messages run over lines ("DETAIL: ..."): one line reads better in a box.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toStdString();
}

} // namespace lumo
