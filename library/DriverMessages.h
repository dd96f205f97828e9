#pragma once
// Qt SQL's PostgreSQL driver writes its own warnings to the terminal ("Unable to free
// statement: ..." for each query of a connection that is gone) about failures the library
// reports itself, in its words and naming the library. Those warnings are dropped; every
// other message goes where it went before.

#include <QString>
#include <QtGlobal>

namespace lumo {

// Whether a Qt message is such a driver warning.
bool isSqlDriverNoise(QtMsgType type, const QString& message);

// Installs the filter in front of the message handler in place (again, when another was
// installed since).
void quietSqlDriverWarnings();

} // namespace lumo
