#pragma once
// Texts between the library and Qt SQL: an error's reason in one line, UTF-8 both ways.

#include <QSqlError>
#include <QString>
#include <QVariant>

#include <string>

namespace lumo {

// The database's own reason, else the driver's.
std::string sqlErrorText(const QSqlError& error);

inline QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string us(const QVariant& v) {
    return v.toString().toStdString();
}

} // namespace lumo
