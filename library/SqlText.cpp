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

bool isLockedError(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("55P03")) return true;
    bool number = false;
    // SQLite's extended codes keep the primary code in their low byte.
    const int primary = code.toInt(&number) & 0xff;
    return number && (primary == 5 || primary == 6); // SQLITE_BUSY, SQLITE_LOCKED
}

} // namespace lumo
