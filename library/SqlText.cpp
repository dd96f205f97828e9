#include "library/SqlText.h"

#include "library/LibraryLocation.h"

#include <QStringList>

#include <cstdlib>
#include <filesystem>

namespace lumo {

std::string sqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("unknown database error");
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.simplified();
        if (line.isEmpty()) continue;
        // Said again after the next address's try: it belongs after the last one.
        lines.removeAll(line);
        lines.push_back(line);
    }
    // A line followed by another ends with its stop; the last is left to the caller, who
    // goes on after it (". Try again when ...").
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QChar last = lines[i].back();
        if (last != QLatin1Char('.') && last != QLatin1Char('?') && last != QLatin1Char('!') &&
            last != QLatin1Char(':'))
            lines[i] += QLatin1Char('.');
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

bool isMissingPassword(const std::string& reason) {
    return reason.find("no password supplied") != std::string::npos;
}

std::string missingPasswordHint(const LibraryLocation& where) {
    namespace fs = std::filesystem;
    // libpq's own rule: PGPASSFILE when set, else the file in the home folder.
    const char* given = std::getenv("PGPASSFILE");
    const char* home = std::getenv("HOME");
    std::string shown = "~/.pgpass";
    fs::path file;
    if (given && *given)
        shown = given, file = given;
    else if (home && *home)
        file = fs::path(home) / ".pgpass";
    std::error_code ec;
    const fs::file_status status = file.empty() ? fs::file_status{} : fs::status(file, ec);
    if (!ec && fs::is_regular_file(status) &&
        (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        return shown + " is ignored: others may read it (chmod 0600 " + shown + ")";
    return shown + " has no line for " + where.host + ":" + std::to_string(where.port) + ":" +
           where.database + ":" + where.user;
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
