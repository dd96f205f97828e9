#pragma once
// A query of the library. A statement whose prepare failed is never run: Qt SQL would run it
// on PostgreSQL under an empty name, and the server's answer to that ("syntax error at or
// near "("") would hide the real reason, such as a column the table lacks. lastError() then
// keeps the prepare's reason.

#include <QSqlQuery>
#include <QString>

namespace lumo {

class Statement : public QSqlQuery {
  public:
    using QSqlQuery::QSqlQuery;

    bool prepare(const QString& sql) {
        prepared_ = QSqlQuery::prepare(sql);
        return prepared_;
    }
    bool prepare(const char* sql) { return prepare(QString::fromUtf8(sql)); }
    bool exec() { return prepared_ && QSqlQuery::exec(); }
    bool exec(const QString& sql) {
        prepared_ = true;
        return QSqlQuery::exec(sql);
    }
    bool exec(const char* sql) { return exec(QString::fromUtf8(sql)); }

  private:
    bool prepared_ = true;
};

} // namespace lumo
