/*
 * Reads back the versions of record files that the library keeps, and writes nothing. One path's
 * versions are listed oldest first, and the record id each carries leads to the record and tests
 * kept for it. Edit notes are found the other way, from content: a hash leads to a place (host and
 * path), and the place to the edits made there up to that content. Queries run on the
 * RecordLibrary's own connection, so the library must be open, and a failed statement leaves its
 * message in the library's error() and gives nullopt here.
 */
#include "library/RecordVersions.h"

#include "core/AtomicFile.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"

#include <QSqlDatabase>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace lumo {
namespace {

// The changes column keeps one change a line.
std::vector<std::string> changeLines(const QVariant& column) {
    // Empty parts are skipped, so an empty or NULL column gives no changes rather than one blank
    // change.
    std::vector<std::string> out;
    for (const QString& line : column.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.push_back(line.toStdString());
    return out;
}

} // namespace

// Looks only at this PC's places. A path with no versions gives an empty list; nullopt means the
// read failed.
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
        // The number is not stored but counted in id order: rows with ids 4, 7 and 9 become
        // versions 1, 2 and 3.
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

// Joins the changes of one version into a line, such as "edited on YYYY-MM-DD by lab: first;
// second". The first ten characters of the time are its date, which relies on the "YYYY-MM-DD
// HH:MM:SS UTC" form.
std::string editNoteText(const RecordVersion& version) {
    std::string text = "edited on " + version.time.substr(0, 10) + " by " + version.user + ":";
    for (std::size_t i = 0; i < version.changes.size(); ++i)
        text += (i ? "; " : " ") + version.changes[i];
    return text;
}

std::optional<std::vector<std::string>> RecordVersions::editNotes(const std::string& hash) {
    auto notes = editNotes(std::vector<std::string>{hash});
    if (!notes) return std::nullopt;
    const auto at = notes->find(hash);
    // A content without notes is missing from the map, and becomes an empty list here so that it
    // is not taken for a failure.
    return at == notes->end() ? std::vector<std::string>{} : std::move(at->second);
}

// Works in two passes: first the one place that stands for each content, then the edits at those
// places. Hashes may repeat, and only contents with at least one note are in the result.
std::optional<std::map<std::string, std::vector<std::string>>>
RecordVersions::editNotes(const std::vector<std::string>& hashes) {
    const StatementDeadline::Scope scope(library_.deadline());
    QSqlDatabase db = library_.database();
    const QString here = qs(library_.host());
    // Databases limit the bound values of a statement, so long lists are asked in parts. The
    // second pass binds the host as well, one value more than this.
    constexpr std::size_t kPart = 500;
    auto marks = [](std::size_t n) {
        QString out;
        for (std::size_t i = 0; i < n; ++i)
            out += i ? QStringLiteral(", ?") : QStringLiteral("?");
        return out;
    };
    // The place of each content: its latest version at this PC, else at another.
    struct Place {
        // The id of the version that holds the content; edits with a higher id came after it.
        qlonglong last = 0;
        QString host, path;
    };
    std::map<std::string, Place> placeOf;
    for (std::size_t from = 0; from < hashes.size(); from += kPart) {
        const std::size_t to = std::min(hashes.size(), from + kPart);
        Statement q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT hash, id, host, path FROM record_versions WHERE hash IN "
                                 "(%1)")
                      .arg(marks(to - from)));
        for (std::size_t i = from; i < to; ++i)
            q.addBindValue(qs(hashes[i]));
        if (!q.exec()) {
            library_.failStatement("cannot be read", q.lastError());
            return std::nullopt;
        }
        while (q.next()) {
            const Place p{q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString()};
            auto [at, fresh] = placeOf.emplace(us(q.value(0)), p);
            const bool ours = p.host == here, keptOurs = at->second.host == here;
            // A place on this PC beats one elsewhere whatever the ids; between two on the same
            // side, the higher id wins. With another PC's id 20 kept, our id 5 replaces it, our id
            // 9 replaces that, and another PC's id 30 then changes nothing.
            if (!fresh && (ours != keptOurs ? ours : p.last > at->second.last)) at->second = p;
        }
    }
    // The edited versions at those places, by host.
    std::map<QString, std::vector<QString>> pathsOf;
    for (const auto& [hash, p] : placeOf)
        pathsOf[p.host].push_back(p.path);
    std::map<std::pair<QString, QString>, std::vector<std::pair<qlonglong, RecordVersion>>> edited;
    for (auto& [host, paths] : pathsOf) {
        std::sort(paths.begin(), paths.end());
        // Two contents can share a path. Left in twice, it could fall into two parts, and its
        // edits would be read and noted twice.
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        for (std::size_t from = 0; from < paths.size(); from += kPart) {
            const std::size_t to = std::min(paths.size(), from + kPart);
            Statement q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT path, id, changed_at, changed_by, changes FROM "
                                     "record_versions WHERE host = ? AND path IN (%1) AND "
                                     "changes <> '' ORDER BY id")
                          .arg(marks(to - from)));
            q.addBindValue(host);
            for (std::size_t i = from; i < to; ++i)
                q.addBindValue(paths[i]);
            if (!q.exec()) {
                library_.failStatement("cannot be read", q.lastError());
                return std::nullopt;
            }
            while (q.next()) {
                // Only what editNoteText uses is filled in; number, hash and recordId are not read
                // here.
                RecordVersion v;
                v.time = us(q.value(2));
                v.user = us(q.value(3));
                v.changes = changeLines(q.value(4));
                edited[{host, q.value(0).toString()}].emplace_back(q.value(1).toLongLong(),
                                                                   std::move(v));
            }
        }
    }
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [hash, p] : placeOf) {
        const auto at = edited.find({p.host, p.path});
        if (at == edited.end()) continue;
        std::vector<std::string> notes;
        for (const auto& [id, v] : at->second)
            if (id <= p.last) notes.push_back(editNoteText(v));
        if (!notes.empty()) out[hash] = std::move(notes);
    }
    return out;
}

// Goes by the file's present bytes, not its path, so a copy the library never saw at this path
// still gets its notes. A file that cannot be read gives an empty list, as an unedited one does.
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
    // The version outlived its record row: reported as a failure, since an empty record would pass
    // for real content.
    if (!q.next()) {
        library_.fail("cannot be read",
                      "version " + std::to_string(version.number) + " has lost its record");
        return std::nullopt;
    }
    IndexedRecord r;
    // In the order of the SELECT's first ten columns; change both together, and the kneetype index
    // 10 with them.
    std::string* texts[] = {&r.company,  &r.station,      &r.circuit,      &r.manufacturer,
                            &r.model,    &r.serialnumber, &r.operatorname, &r.comment,
                            &r.testDate, &r.testDateTime};
    for (int i = 0; i < 10; ++i)
        *texts[i] = us(q.value(i));
    r.kneeType = q.value(10).toInt();
    q.finish();

    Statement t(db);
    t.setForwardOnly(true);
    // testOfRow reads these columns by position from 0, so their order must stay as it expects.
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
