#pragma once
// Texts between the library and Qt SQL: an error's reason in one line, UTF-8 both ways.

#include <QSqlError>
#include <QString>
#include <QVariant>

#include <string>

namespace lumo {

// The database's own reason, else the driver's.
std::string sqlErrorText(const QSqlError& error);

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
