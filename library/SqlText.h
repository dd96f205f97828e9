#pragma once
// Texts between the library and Qt SQL: an error's reason for a person to read, UTF-8 both
// ways.

#include <QSqlError>
#include <QString>
#include <QVariant>

#include <string>

namespace lumo {

struct LibraryLocation;

// The database's own reason, else the driver's, one sentence a line. libpq wraps its
// messages over indented lines ("...: Connection refused\n\tIs the server running...?\n"),
// and says a line again for every address of a host it tried: each line is trimmed and kept
// once (where it was said last), and every line but the last ends with its stop.
std::string sqlErrorText(const QSqlError& error);

// Whether a server's reason is libpq's "no password supplied": the URL holds no password,
// and libpq's password file gave none for this server.
bool isMissingPassword(const std::string& reason);

// Why libpq found no password for the server, for the line under its reason: the password
// file (PGPASSFILE, else ~/.pgpass) has no line for HOST:PORT:DATABASE:USER, or libpq ignores
// the file because others may read it.
std::string missingPasswordHint(const LibraryLocation& where);

// Whether the error says another connection holds the database locked (SQLite's BUSY or
// LOCKED, PostgreSQL's lock_not_available): a state that passes, not damage.
bool isLockedError(const QSqlError& error);

inline QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string us(const QVariant& v) {
    return v.toString().toStdString();
}

} // namespace lumo
