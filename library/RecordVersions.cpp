#include "library/RecordVersions.h"

#include "library/RecordLibrary.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"

#include <QSqlDatabase>
#include <QStringList>

namespace lumo {

std::optional<std::vector<RecordVersion>> RecordVersions::of(const std::string& path) {
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.setForwardOnly(true);
    q.prepare("SELECT hash, changed_at, changed_by, changes, record_id FROM record_versions WHERE "
              "host = ? AND path = ? ORDER BY id");
    q.addBindValue(qs(library_.host()));
    q.addBindValue(qs(path));
    if (!q.exec()) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    std::vector<RecordVersion> out;
    while (q.next()) {
        RecordVersion v;
        v.number = static_cast<int>(out.size()) + 1;
        v.hash = us(q.value(0));
        v.time = us(q.value(1));
        v.user = us(q.value(2));
        for (const QString& line :
             q.value(3).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            v.changes.push_back(line.toStdString());
        v.recordId = q.value(4).toLongLong();
        out.push_back(std::move(v));
    }
    return out;
}

std::optional<IndexedRecord> RecordVersions::content(const RecordVersion& version) {
    const StatementDeadline::Scope scope(library_.deadline());
    QSqlDatabase db = library_.database();
    Statement q(db);
    q.setForwardOnly(true);
    q.prepare("SELECT company, station, circuit, manufacturer, model, serialnumber, operatorname, "
              "comment, testdate, testdatetime, kneetype FROM records WHERE id = ?");
    q.addBindValue(static_cast<qlonglong>(version.recordId));
    if (!q.exec()) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        library_.fail("cannot be read",
                      "version " + std::to_string(version.number) + " has lost its record");
        return std::nullopt;
    }
    IndexedRecord r;
    std::string* texts[] = {&r.company,  &r.station,      &r.circuit,      &r.manufacturer,
                            &r.model,    &r.serialnumber, &r.operatorname, &r.comment,
                            &r.testDate, &r.testDateTime};
    for (int i = 0; i < 10; ++i)
        *texts[i] = us(q.value(i));
    r.kneeType = q.value(10).toInt();
    q.finish();

    Statement t(db);
    t.setForwardOnly(true);
    t.prepare("SELECT test, tap, nameplatenum, nameplateden, ratio, ratioerror, phase, knee10v, "
              "knee10a, knee30v, knee30a, knee45v, knee45a, curve FROM tests WHERE record_id = ? "
              "ORDER BY test");
    t.addBindValue(static_cast<qlonglong>(version.recordId));
    if (!t.exec()) {
        library_.failStatement("cannot be read", t.lastError());
        return std::nullopt;
    }
    while (t.next())
        r.tests.push_back(RecordLibrary::testOfRow(t, 0));
    return r;
}

} // namespace lumo
