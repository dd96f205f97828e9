#include "library/RecordVersions.h"

#include "core/AtomicFile.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"

#include <QSqlDatabase>
#include <QStringList>

namespace lumo {
namespace {

// The changes column keeps one change a line.
std::vector<std::string> changeLines(const QVariant& column) {
    std::vector<std::string> out;
    for (const QString& line : column.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.push_back(line.toStdString());
    return out;
}

} // namespace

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
        v.changes = changeLines(q.value(3));
        v.recordId = q.value(4).toLongLong();
        out.push_back(std::move(v));
    }
    return out;
}

std::string editNoteText(const RecordVersion& version) {
    std::string text = "edited on " + version.time.substr(0, 10) + " by " + version.user + ":";
    for (std::size_t i = 0; i < version.changes.size(); ++i)
        text += (i ? "; " : " ") + version.changes[i];
    return text;
}

std::optional<std::vector<std::string>> RecordVersions::editNotes(const std::string& hash) {
    const StatementDeadline::Scope scope(library_.deadline());
    QSqlDatabase db = library_.database();
    Statement at(db);
    at.setForwardOnly(true);
    at.prepare("SELECT id, host, path FROM record_versions WHERE hash = ? ORDER BY CASE WHEN "
               "host = ? THEN 0 ELSE 1 END, id DESC LIMIT 1");
    at.addBindValue(qs(hash));
    at.addBindValue(qs(library_.host()));
    if (!at.exec()) {
        library_.failStatement("cannot be read", at.lastError());
        return std::nullopt;
    }
    std::vector<std::string> out;
    if (!at.next()) return out;
    const qlonglong last = at.value(0).toLongLong();
    const QString host = at.value(1).toString(), path = at.value(2).toString();
    at.finish();
    Statement q(db);
    q.setForwardOnly(true);
    q.prepare("SELECT changed_at, changed_by, changes FROM record_versions WHERE host = ? AND "
              "path = ? AND id <= ? AND changes <> '' ORDER BY id");
    q.addBindValue(host);
    q.addBindValue(path);
    q.addBindValue(last);
    if (!q.exec()) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    while (q.next()) {
        RecordVersion v;
        v.time = us(q.value(0));
        v.user = us(q.value(1));
        v.changes = changeLines(q.value(2));
        out.push_back(editNoteText(v));
    }
    return out;
}

std::optional<std::vector<std::string>> RecordVersions::editNotesOfFile(const std::string& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) return std::vector<std::string>{};
    return editNotes(recordContentHash(*bytes));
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
