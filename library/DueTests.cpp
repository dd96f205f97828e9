/*
 * Works out which CTs have a last dated record whose due date falls by the asked day, and keeps
 * the default interval as one row of the settings table. list() first loads the default, the
 * ratings and the records, and gives up on the first of these that fails. It then groups the
 * records by a manufacturer and serial key and judges each group. Only a CT found due costs a
 * further query and the reading of its file, which is compared by hash and then assessed against
 * the CT's rating.
 */
#include "library/DueTests.h"

#include "core/AtomicFile.h"
#include "library/LibraryIndexer.h"
#include "library/RatingStore.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"
#include "records/Assessment.h"
#include "records/CtIdentity.h"
#include "records/luTest.h"

#include <QSqlDatabase>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

namespace lumo {
namespace {

// The settings row of the default, in months.
const char* const kDefaultIntervalName = "testIntervalMonths";

using CtKeys = std::pair<std::string, std::string>;

// Ratings and records both get their map key here; a key built any other way could leave a CT
// without its own rating.
CtKeys keysOf(const std::string& manufacturer, const std::string& serial) {
    return {ctKey(manufacturer), ctKey(serial)};
}

// keptHash: the content the library holds for the record at last.path on this PC.
std::string verdictOf(const FoundRecord& last, const std::optional<CtRating>& rating,
                      const std::string& thisHost, const std::string& keptHash,
                      const RecordSettings& settings) {
    // The rating is checked first, so a CT without one costs no file access. list() looks up
    // keptHash only when this check and the next one will pass.
    if (!rating) return "no rating";
    // Another PC's path may name another file here, or none.
    if (last.host != thisHost) return "not read: its file is kept on " + last.host;
    std::string why;
    const auto bytes = readWholeFile(last.path, kMaxReadBytes, why);
    if (!bytes) return "not read: " + why;
    // A file changed since it was added holds another record than the one listed.
    if (recordContentHash(*bytes) != keptHash)
        return "not read: the file changed since it was added to the library (add it again)";
    // Decodes the very bytes that were hashed above; a second read of the file could bring in
    // other content.
    luTest record;
    if (!record.loadFromBytes(*bytes, last.path, settings))
        return "not read: not a record file, or a damaged one";
    return verdictText(assess(record, *rating).overall);
}

} // namespace

// tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 is January 2025.
// localtime_r fills the caller's own tm instead of a buffer shared between threads.
std::chrono::year_month_day localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {std::chrono::year(tm.tm_year + 1900),
            std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
            std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

// The outer optional tells failure from success, the inner one whether a default is kept.
// Returning std::nullopt means the query failed; returning an empty optional<TestInterval> means
// it worked and found no usable default.
std::optional<std::optional<TestInterval>> DueTests::defaultInterval() {
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.prepare("SELECT value FROM settings WHERE name = ?");
    q.addBindValue(QString::fromLatin1(kDefaultIntervalName));
    if (!q.exec()) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    if (!q.next()) return std::optional<TestInterval>();
    // The value is kept as a double, so it is checked before the cast: 12 passes, 12.5 fails the
    // floor test. The negated range test also turns away a NaN, for which every comparison is
    // false.
    const double months = q.value(0).toDouble();
    // A value no program of ours writes is no interval, rather than a guess at one.
    if (!(months >= 1 && months <= kMaxTestIntervalMonths) || months != std::floor(months))
        return std::optional<TestInterval>();
    return std::optional<TestInterval>(TestInterval{static_cast<int>(months)});
}

// No default is stored as no row at all, which defaultInterval() reads back as an empty interval.
// Forgetting a default that was not kept succeeds too.
bool DueTests::setDefaultInterval(std::optional<TestInterval> interval) {
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    if (interval) {
        q.prepare("INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE "
                  "SET value = excluded.value");
        q.addBindValue(QString::fromLatin1(kDefaultIntervalName));
        q.addBindValue(static_cast<double>(interval->months));
    } else {
        q.prepare("DELETE FROM settings WHERE name = ?");
        q.addBindValue(QString::fromLatin1(kDefaultIntervalName));
    }
    if (!q.exec()) return library_.failStatement("cannot be written", q.lastError());
    return true;
}

std::optional<DueList> DueTests::list(const DueQuery& query, const RecordSettings& settings) {
    const auto fallback = defaultInterval();
    if (!fallback) return std::nullopt;
    const auto kept = RatingStore(library_).all();
    if (!kept) return std::nullopt;
    std::map<CtKeys, CtRating> ratings;
    // emplace keeps the first entry, so of two ratings that fold to the same key the later one is
    // ignored.
    for (const KeptRating& k : *kept)
        ratings.emplace(keysOf(k.manufacturer, k.serial), k.rating);
    // Every record the searches see, oldest first: a CT's last dated one comes last.
    const auto records = library_.find(FindFilter{});
    if (!records) return std::nullopt;

    DueList out;
    struct Ct {
        const FoundRecord* last = nullptr; // the last dated record; null: none is dated
        const FoundRecord* any = nullptr;  // the CT's last record, dated or not
    };
    // The pointers in Ct point into *records, which must stay unchanged until the loop below has
    // copied what it needs. The map's key order also settles the order of CTs due on the same day.
    std::map<CtKeys, Ct> cts;
    for (const FoundRecord& f : *records) {
        const CtKeys keys = keysOf(f.manufacturer, f.serialnumber);
        if (keys.second.empty()) {
            ++out.withoutSerial;
            continue;
        }
        // Records come oldest first, so each dated one replaces the one before. After this step
        // any equals last once a dated record was seen, and until then is the latest undated one;
        // it is never null, which the station filter below relies on.
        Ct& ct = cts[keys];
        if (parseIsoDate(f.date))
            ct.last = &f;
        else if (!ct.any || !ct.last)
            ct.any = &f;
        if (ct.last) ct.any = ct.last;
    }
    const std::string station = foldedCase(query.station);
    for (const auto& [keys, ct] : cts) {
        // Only the station of this one record counts: a CT that moved is not found under its
        // earlier station.
        if (!station.empty() && foldedCase(ct.any->station).find(station) == std::string::npos)
            continue;
        const auto rating = ratings.find(keys);
        const std::optional<TestInterval> own =
            rating != ratings.end() ? rating->second.testInterval : std::nullopt;
        // A rating's 24 months win over a default of 12. A CT with neither is counted here and not
        // again as undated, even when it has no dated record.
        const std::optional<TestInterval> interval = own ? own : *fallback;
        if (!interval) {
            ++out.withoutInterval;
            continue;
        }
        if (!ct.last) {
            ++out.undated;
            continue;
        }
        // last is set only for a date that parseIsoDate accepted, so there is a value to
        // dereference.
        const auto tested = *parseIsoDate(ct.last->date);
        if (!isDueBy(tested, *interval, query.by)) continue;
        DueCt due;
        due.last = *ct.last;
        due.interval = *interval;
        due.ownInterval = own.has_value();
        due.dueOn = isoDateText(dueDate(tested, *interval));
        std::string keptHash;
        if (rating != ratings.end() && ct.last->host == library_.host()) {
            // The scope covers this query alone and ends before verdictOf reads the file, which
            // may be slow.
            const StatementDeadline::Scope scope(library_.deadline());
            Statement q(library_.database());
            q.prepare("SELECT r.hash FROM records r JOIN locations l ON l.record_id = r.id WHERE "
                      "l.host = ? AND l.path = ?");
            q.addBindValue(qs(library_.host()));
            q.addBindValue(qs(ct.last->path));
            if (!q.exec()) {
                library_.failStatement("cannot be read", q.lastError());
                return std::nullopt;
            }
            if (q.next()) keptHash = us(q.value(0));
        }
        due.verdict = verdictOf(*ct.last,
                                rating != ratings.end() ? std::optional<CtRating>(rating->second)
                                                        : std::nullopt,
                                library_.host(), keptHash, settings);
        out.due.push_back(std::move(due));
    }
    // ISO dates sort as text in calendar order, and the stable sort leaves CTs with equal dates in
    // the map's order.
    std::stable_sort(out.due.begin(), out.due.end(),
                     [](const DueCt& a, const DueCt& b) { return a.dueOn < b.dueOn; });
    return out;
}

} // namespace lumo
