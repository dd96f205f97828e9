/*
 * Keeps test records in an SQLite file or a PostgreSQL database over one Qt SQL connection, and
 * answers searches, histories and counts from it. The library must be open first; prune and
 * setLimits begin and end their own batch, while putRecords works in whatever batch its caller
 * began. A content is stored once, by its hash: locations tells which host and path hold it now,
 * record_versions what a place held over time. A record whose last place moved on to other content
 * is marked superseded, which hides it from the reads. Failures go through fail and its kin, which
 * keep the text and kind for the caller.
 */
#include "library/RecordLibrary.h"

#include "core/CFormat.h"
#include "core/LoginName.h"
#include "library/DriverMessages.h"
#include "library/EngineTraits.h"
#include "library/LibrarySchema.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"
#include "records/CtIdentity.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_set>

namespace lumo {
namespace fs = std::filesystem;

namespace {

// Qt's connection names are shared by the whole process, and adding a connection under a name in
// use replaces the older one. Numbering them keeps two libraries apart, and the atomic does so
// even when they are made on different threads.
std::atomic<int> connectionCounter{0};

// A LIKE pattern matching text anywhere; the pattern's own % _ \ are escaped. The text is
// folded as the column it is matched with.
QString containsPattern(const std::string& text) {
    QString p = qs(text);
    // The backslash goes first: doubled after the others, it would also double the backslashes
    // they put in. "10%" becomes "10\%" and then "%10\%%", which matches a literal "10%" anywhere.
    // It works only in a LIKE with ESCAPE '\', as find writes it.
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    p.replace(QLatin1Char('%'), QLatin1String("\\%"));
    p.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + p + QLatin1Char('%');
}

} // namespace

std::string localHostName() {
    return QSysInfo::machineHostName().toStdString();
}

// Strips spaces and tabs only, and only at the ends: for "  AB 1" and a tab, first is 2 and the
// last kept place 5, so 4 characters, "AB 1", are left. A text of nothing but blanks gives an
// empty one.
std::string trimmedText(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Connects to nothing yet: open does that. An empty host means this PC's own name. The host is
// part of the key of each place in locations, so a library made with another host name doesn't see
// these places as its own.
RecordLibrary::RecordLibrary(LibraryLocation where, std::string host)
    : user(loginName()), where_(std::move(where)),
      host_(host.empty() ? localHostName() : std::move(host)),
      connection_(QStringLiteral("lumo-library-%1").arg(++connectionCounter)) {
    // Stays null for SQLite, and fail and failStatement test it for that before they blame a
    // server for not answering.
    if (where_.engine == LibraryEngine::PostgreSQL)
        deadline_ = std::make_unique<StatementDeadline>(where_.statementTimeout);
}

RecordLibrary::~RecordLibrary() {
    // The connection is there only once an open got as far as adding it.
    if (QSqlDatabase::contains(connection_)) {
        {
            // The inner block ends the scope and the handle before removeDatabase, which needs
            // that no QSqlDatabase of this connection is left: Qt warns otherwise, and queries
            // still using it stop working.
            const StatementDeadline::Scope scope(deadline());
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            // A batch that was neither committed nor rolled back is dropped here, so half of it is
            // never kept.
            if (inBatch_) Statement(db).exec("ROLLBACK");
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
}

// The false keeps Qt from opening a closed connection by itself, which would go round the checks
// and the schema upgrade in open. Don't hold the handle across a call of open, which may remove
// this connection and add a new one under the same name.
QSqlDatabase RecordLibrary::database() const {
    return QSqlDatabase::database(connection_, false);
}

// Returns false whatever happens, so that a caller can return its result directly. The text reads
// as name, what, colon, reason, so what has to be a verb phrase such as "cannot be read".
bool RecordLibrary::fail(const std::string& what, const std::string& reason, Failure kind) {
    const bool server = where_.engine == LibraryEngine::PostgreSQL;
    const std::string name =
        std::string(server ? "The record library server " : "The record library ") + where_.name();
    // Once the deadline has run out, the driver's error is only the result of the wait being cut,
    // so the reason and kind given are dropped for the one that tells the cause.
    if (deadline_ && deadline_->expired()) return failNotAnswering();
    failure_ = kind;
    error_ = name + " " + what + ": " + reason;
    return false;
}

bool RecordLibrary::failNotAnswering() {
    // The connection is of no more use (its socket may be shut down): the next open makes a
    // new one.
    open_ = false;
    // No ROLLBACK is sent, as it would wait on the same connection; the server drops an unfinished
    // transaction when its connection ends. With the flag down, rollbackBatch and the destructor
    // send none either.
    inBatch_ = false;
    failure_ = Failure::NotAnswering;
    // The time-out is kept in milliseconds and told in seconds: 10000 reads "10 s", 1500 reads
    // "1.5 s".
    error_ = "The record library server " + where_.name() + " is not answering: no answer within " +
             cformat("%g", static_cast<double>(where_.statementTimeout.count()) / 1000) + " s";
    return false;
}

// Sorts a statement's error into a kind, so that a caller can tell what may pass by itself (a
// lock, two writers crossing) from the rest. The lock is asked about first, then the time-out, and
// what is left goes to fail with the driver's text.
bool RecordLibrary::failStatement(const std::string& what, const QSqlError& error) {
    if (isLockedError(error)) return failLocked(error);
    const QString code = error.nativeErrorCode();
    // The server's own statement_timeout is the same deadline, met on its side.
    if (code == QLatin1String("57014") && deadline_) return failNotAnswering();
    // deadlock_detected, serialization_failure: two writers crossed; a later try goes through.
    const bool crossed = code == QLatin1String("40P01") || code == QLatin1String("40001");
    return fail(what, sqlErrorText(error), crossed ? Failure::Deadlock : Failure::Other);
}

// One wording for a lock wherever it is met: on opening, in the damage check or in a write. It
// must not read as damage, which would send the user to a backup for a library that is merely
// busy.
bool RecordLibrary::failLocked(const QSqlError& error) {
    return fail("is in use by another program",
                sqlErrorText(error) + ". Try again when that program is done with it",
                Failure::Locked);
}

// On Unix an open file lives on after it is deleted or replaced, so SQLite would go on writing to
// it without an error. Comparing the file now at the path with the one stamped by open shows this.
// A server has no such file, so the answer there is yes.
bool RecordLibrary::stillTheFileOpened() const {
    if (where_.engine != LibraryEngine::SQLite) return true;
    const FileStamp now = stampOf(where_.sqlitePath);
    return now.exists && sameIdentity(now, opened_);
}

// Reads through the whole file, so it runs once for an opened file and remembers only a good
// result: after a lock or damage the next call checks again. It is put off until a write is due,
// by beginBatch or by an upgrade in open.
bool RecordLibrary::checkIntact() {
    if (where_.engine != LibraryEngine::SQLite || intactChecked_) return true;
    std::string problem;
    {
        // The block ends this query before the caller goes on: a read left unfinished would keep
        // SQLite's lock on the file and could stand in the way of the write that follows.
        Statement q(database());
        q.setForwardOnly(true);
        if (!q.exec("PRAGMA quick_check")) {
            if (isLockedError(q.lastError())) return failLocked(q.lastError());
            // Damage can be bad enough that the check itself fails, so an error other than a lock
            // counts as the finding.
            problem = sqlErrorText(q.lastError());
        } else if (q.next() && q.value(0).toString() != QLatin1String("ok")) {
            // The check answers with the single row "ok" or with a row for each problem. The first
            // one is enough for the message, and simplified puts it on one line.
            problem = q.value(0).toString().simplified().toStdString();
        }
    }
    if (!problem.empty())
        return fail("is damaged",
                    problem + ". It is left as it is: restore it from a backup, or move it aside "
                              "to start a new library and add your record folders again",
                    Failure::Damaged);
    intactChecked_ = true;
    return true;
}

// Cheap to call again: with the library open it only makes sure that the file is still the same
// one. Otherwise it connects, tells a file it cannot use from a locked one, and brings the schema
// to schemaVersion, where a negative number means the current version. open_ is set only at the
// end, so a failure on the way leaves the library closed and the next call starts over.
bool RecordLibrary::open(int schemaVersion) {
    if (open_) {
        if (stillTheFileOpened()) return true;
        // Deleted or replaced under us (a restore from a backup, a cleaner): whatever was
        // written from now on would be lost with the old file.
        {
            QSqlDatabase db = database();
            if (inBatch_) Statement(db).exec("ROLLBACK");
            db.close();
        }
        // The file now at the path is another one, so the damage check of the old one says nothing
        // about it and has to run again.
        open_ = inBatch_ = intactChecked_ = false;
    }
    const EngineTraits& traits = engineTraits(where_.engine);
    const bool server = where_.engine == LibraryEngine::PostgreSQL;
    // A failed open is tried afresh.
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
    // Asked before addDatabase, which would give an invalid connection and no reason the user can
    // act on.
    if (!QSqlDatabase::isDriverAvailable(traits.driver))
        return fail("cannot be used", std::string("Qt SQL's driver ") + traits.driver +
                                          " is not installed (" +
                                          (server ? "libqt6sql6-psql" : "libqt6sql6-sqlite") + ")");
    QSqlDatabase db = QSqlDatabase::addDatabase(traits.driver, connection_);
    if (server) {
        quietSqlDriverWarnings();
        db.setHostName(qs(where_.host));
        db.setPort(where_.port);
        db.setUserName(qs(where_.user));
        db.setDatabaseName(qs(where_.database));
        // No password here: libpq reads its password file or service file itself. The
        // server ends a statement past the deadline itself when it can; the deadline's
        // watch ends the wait when it cannot (a backend that stopped).
        db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c statement_timeout=%1'")
                                 .arg(static_cast<qlonglong>(where_.statementTimeout.count())));
        if (!db.open()) {
            std::string reason = sqlErrorText(db.lastError());
            if (isMissingPassword(reason)) reason += ".\n" + missingPasswordHint(where_);
            return fail("cannot be reached", reason);
        }
        // The watch needs a live connection, so it starts only now; the connecting before it is
        // limited by connect_timeout, 10 seconds, instead.
        deadline_->watch(db);
    } else {
        if (where_.sqlitePath.empty())
            return fail("has no folder", "neither XDG_DATA_HOME nor HOME is set");
        const fs::path file(where_.sqlitePath);
        // With an error code the file system calls don't throw. A place that cannot be looked at
        // passes these tests and is told by the steps further down.
        std::error_code ec;
        if (fs::exists(file, ec) && !fs::is_regular_file(file, ec))
            return fail("cannot be used", "it is not a regular file");
        // SQLite's journal beside the file is part of it; one that is not a file makes every
        // read fail as a disk I/O error of a healthy library.
        for (const char* suffix : {"-journal", "-wal"}) {
            const fs::path journal(where_.sqlitePath + suffix);
            if (fs::exists(journal, ec) && !fs::is_regular_file(journal, ec))
                return fail(
                    "cannot be used",
                    "its journal " + journal.string() +
                        (fs::is_directory(journal, ec) ? " is a folder" : " is not a file") +
                        ", not SQLite's file: move it aside (the library is left as it is)");
        }
        // SQLite makes a missing database file but not a missing folder. A folder that is there
        // already is no error.
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
        if (ec) return fail("cannot be created", ec.message());
        db.setDatabaseName(qs(where_.sqlitePath));
        // Another LUMO writing at the same moment holds the file for a short while.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open()) return fail("cannot be opened", sqlErrorText(db.lastError()));
        // A file that is not a database (or whose header is damaged) is refused here, never
        // written to or recreated. Damage deeper in the file is found by the check before the
        // first write (a read meets it as an error of its query).
        Statement check(db);
        // SQLite opens a file without reading it, so db.open succeeds even on a text file.
        // Counting the tables is the first real read, and the one that fails when the header is
        // wrong.
        if (!check.exec("SELECT count(*) FROM sqlite_master") || !check.next()) {
            // Copied before finish and close, which may clear what the query remembers.
            const QSqlError error = check.lastError();
            check.finish();
            db.close();
            // A lock outlasting the busy time-out is another program at work: it clears by
            // itself, and moving the file aside then would split the library in two.
            if (isLockedError(error)) return failLocked(error);
            return fail("cannot be used", sqlErrorText(error) +
                                              ". It is left as it is: move it aside to start a "
                                              "new library");
        }
    }
    // From here the schema's statements run under the deadline too. The connection is made by now,
    // and had its own limit.
    const StatementDeadline::Scope scope(deadline());
    std::string reason;
    const int target = schemaVersion < 0 ? kLibrarySchemaVersion : schemaVersion;
    // An upgrade writes: a damaged file is refused before it.
    const int version = librarySchemaVersion(db, traits, reason);
    // A library already at the target version isn't checked here, so that opening it just to read
    // stays quick; beginBatch checks it before the first write.
    if (version > 0 && version < target && !checkIntact()) {
        db.close();
        return false;
    }
    if (!upgradeLibrarySchema(db, traits, target, reason)) {
        db.close();
        return fail("cannot be used", reason + ". It is left as it is");
    }
    // Taken once the file surely exists. stillTheFileOpened compares later stamps of the path with
    // this one.
    if (!server) opened_ = stampOf(where_.sqlitePath);
    open_ = true;
    failure_ = Failure::None;
    return true;
}

// The places of this PC only, by path, with size and time as the last putRecords stored them,
// touched files included. A caller can compare them with the files on disk to see which need
// reading again. Only exists, size and mtime are filled in.
std::optional<std::unordered_map<std::string, FileStamp>> RecordLibrary::stamps() {
    const StatementDeadline::Scope scope(deadline());
    Statement q(database());
    q.setForwardOnly(true);
    q.prepare("SELECT path, filesize, mtime FROM locations WHERE host = ?");
    q.addBindValue(qs(host_));
    if (!q.exec()) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    std::unordered_map<std::string, FileStamp> out;
    while (q.next()) {
        FileStamp& kept = out[us(q.value(0))];
        kept.exists = true;
        kept.size = q.value(1).toLongLong();
        kept.mtime = q.value(2).toLongLong();
    }
    return out;
}

// Each way to a write passes here: open notices a replaced file and checkIntact a damaged one
// before the transaction starts. Batches don't nest, as neither engine starts a transaction inside
// another. On failure inBatch_ stays false, so there is nothing to roll back.
bool RecordLibrary::beginBatch() {
    if (!open() || !checkIntact()) return false;
    const StatementDeadline::Scope scope(deadline());
    Statement q(database());
    if (!q.exec(engineTraits(where_.engine).beginWrite))
        return failStatement("cannot be written", q.lastError());
    inBatch_ = true;
    return true;
}

// The batch is over whichever way this goes, so a caller needs no rollbackBatch after a false.
bool RecordLibrary::commitBatch() {
    const StatementDeadline::Scope scope(deadline());
    Statement q(database());
    const bool ok = q.exec("COMMIT");
    if (!ok) {
        // The reason is kept before the ROLLBACK, whose own outcome is of no interest. The
        // ROLLBACK is needed because a COMMIT that SQLite refuses for a lock leaves the
        // transaction open, and the next batch could not begin.
        failStatement("cannot be written", q.lastError());
        Statement(database()).exec("ROLLBACK");
    }
    inBatch_ = false;
    return ok;
}

// Does nothing without a batch, so an error path may call it even after failNotAnswering has ended
// the batch. It leaves the error text alone.
void RecordLibrary::rollbackBatch() {
    const StatementDeadline::Scope scope(deadline());
    if (!inBatch_) return;
    Statement(database()).exec("ROLLBACK");
    inBatch_ = false;
}

namespace {

// Bound values a statement of many rows takes at most. On a server each statement is a round
// trip: well under PostgreSQL's limit (65535). SQLite has none to save, and Qt's driver looks
// each bound value up among all of the statement's, so its statements stay short.
std::size_t maxBoundValues(LibraryEngine engine) {
    return engine == LibraryEngine::PostgreSQL ? 30000 : 500;
}

// "?, ?, ?": n placeholders.
std::string placeholders(std::size_t n) {
    // Each placeholder takes at most three characters: n = 3 gives "?, ?, ?", 7 of the 9 reserved.
    // With n = 0 the text is empty, and "IN ()" is an error on PostgreSQL; inParts doesn't call
    // its function for an empty range, so the statements here don't meet that.
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// "(?, ?), (?, ?)": rows of columns placeholders.
std::string rowPlaceholders(std::size_t rows, std::size_t columns) {
    const std::string row = "(" + placeholders(columns) + ")";
    std::string out;
    out.reserve(rows * (row.size() + 2));
    for (std::size_t i = 0; i < rows; ++i)
        (out += i ? ", " : "") += row;
    return out;
}

// Calls each(from, to) for the parts of [0, count) of at most per items; false as soon as
// one is.
template <class Each> bool inParts(std::size_t count, std::size_t per, Each each) {
    // A per of 0 would never move from forward. With 1200 items and 500 a part, the calls are (0,
    // 500), (500, 1000) and (1000, 1200); with no items there is no call and the result is true.
    per = std::max<std::size_t>(1, per);
    for (std::size_t from = 0; from < count; from += per)
        if (!each(from, std::min(count, from + per))) return false;
    return true;
}

// The changes column keeps one change a line: a line break inside one would make two.
std::string changesText(const std::vector<std::string>& changes) {
    // Each change is copied so that its line breaks can be turned into spaces: a change "Tap" and
    // "2" on two lines, followed by "Date", is kept as "Tap 2", a line break and "Date".
    std::string text;
    for (std::string c : changes) {
        std::replace(c.begin(), c.end(), '\n', ' ');
        text += (text.empty() ? "" : "\n") + c;
    }
    return text;
}

} // namespace

// The same steps as for many, with a list of one, so the two can't drift apart. Without an edit
// the version is kept with no changes told.
std::optional<RecordLibrary::AddOutcome>
RecordLibrary::putRecord(const std::string& path, const FileStamp& stamp, const std::string& hash,
                         const IndexedRecord& record, const EditChanges* edit) {
    const RecordToPut one{path, stamp, hash, record, {}, edit ? *edit : EditChanges{}};
    const auto outcomes = putRecords({&one});
    if (!outcomes) return std::nullopt;
    return outcomes->front();
}

// One outcome for each item, in the order of items. The steps build on each other: where the paths
// pointed, the records and their ids, the tests of new records, the places, and last the versions
// and superseded marks, which need the places already moved. It neither begins nor ends a
// transaction, so after nullopt the caller's batch has to be rolled back or half of the steps
// would stay.
std::optional<std::vector<RecordLibrary::AddOutcome>>
RecordLibrary::putRecords(const std::vector<const RecordToPut*>& items) {
    const StatementDeadline::Scope scope(deadline());
    QSqlDatabase db = database();
    // Keeps the error and returns false, which stops inParts at that part and fits behind
    // "q.exec() ||".
    auto failed = [this](const QSqlQuery& q) {
        failStatement("cannot be written", q.lastError());
        return false;
    };
    const std::size_t n = items.size();
    const std::size_t maxBound = maxBoundValues(where_.engine);
    // Unchanged is what an item keeps unless the last loop finds more to say.
    std::vector<AddOutcome> outcomes(n, AddOutcome::Unchanged);
    if (n == 0) return outcomes;

    // Where each path pointed before.
    struct Previous {
        qlonglong id = 0;
        std::string hash;
    };
    std::unordered_map<std::string, Previous> previous;
    // One bound value of each statement is the host, which leaves maxBound - 1 for paths. Paths
    // new to this PC simply have no entry in previous.
    if (!inParts(n, maxBound - 1, [&](std::size_t from, std::size_t to) {
            Statement q(db);
            q.setForwardOnly(true);
            q.prepare(qs("SELECT l.path, l.record_id, r.hash FROM locations l JOIN records r ON "
                         "r.id = l.record_id WHERE l.host = ? AND l.path IN (" +
                         placeholders(to - from) + ")"));
            q.addBindValue(qs(host_));
            for (std::size_t i = from; i < to; ++i)
                q.addBindValue(qs(items[i]->path));
            if (!q.exec()) return failed(q);
            while (q.next())
                previous[us(q.value(0))] = {q.value(1).toLongLong(), us(q.value(2))};
            return true;
        }))
        return std::nullopt;

    // A place whose content is unchanged (touched only) keeps its record; the others are
    // written: their record by its content (another PC or another path may have it
    // already), with a version.
    std::vector<const Previous*> before(n, nullptr);
    std::vector<bool> writes(n, false);
    std::vector<qlonglong> ids(n, 0);
    std::vector<std::size_t> firstOfHash; // the first written item of each content
    std::vector<bool> first(n, false);
    std::unordered_map<std::string, qlonglong> idOfHash;
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = previous.find(items[i]->path);
        // Pointers into previous stay good because nothing is added to it after the loop that
        // filled it.
        if (at != previous.end()) before[i] = &at->second;
        if (before[i] && before[i]->hash == items[i]->hash) {
            ids[i] = before[i]->id;
            // An add that read the file before its edit was handed kept this content already.
            if (items[i]->edit.hash == items[i]->hash &&
                !describeLatest(items[i]->path, items[i]->edit))
                return std::nullopt;
            continue;
        }
        writes[i] = true;
        // An id of 0 means not known yet. emplace succeeds only for the first item of a content,
        // so with hashes A, B, A firstOfHash holds items 0 and 1; item 2 writes no second record
        // and gets its id from the hash later.
        if (idOfHash.emplace(items[i]->hash, 0).second) {
            firstOfHash.push_back(i);
            first[i] = true;
        }
    }

    // Must match the columns named in the INSERT and the values bound for each row. On SQLite 500
    // / 18 gives 27 records a statement, 486 values; on a server 30000 / 18 gives 1666.
    constexpr std::size_t kRecordColumns = 18;
    std::unordered_set<std::string> inserted;
    if (!inParts(
            firstOfHash.size(), maxBound / kRecordColumns, [&](std::size_t from, std::size_t to) {
                Statement q(db);
                q.setForwardOnly(true);
                // Rows skipped by DO NOTHING are not returned, so what comes back is just what was
                // new, and that is how inserted is known. The hash is returned with the id because
                // the rows need not come back in the order they were given.
                q.prepare(qs("INSERT INTO records (hash, company, station, circuit, manufacturer, "
                             "model, serialnumber, operatorname, comment, testdate, testdatetime, "
                             "kneetype, numtests, manufacturer_key, serial_key, company_folded, "
                             "station_folded, circuit_folded) VALUES " +
                             rowPlaceholders(to - from, kRecordColumns) +
                             " ON CONFLICT (hash) DO NOTHING RETURNING id, hash"));
                for (std::size_t k = from; k < to; ++k) {
                    const RecordToPut& item = *items[firstOfHash[k]];
                    const IndexedRecord& record = item.record;
                    q.addBindValue(qs(item.hash));
                    // The order here is the order of the columns in the INSERT: a member moved in
                    // one and not in the other puts texts in the wrong column without an error.
                    // Manufacturer and serial number lose their outer blanks.
                    for (const std::string* s :
                         {&record.company, &record.station, &record.circuit, &record.manufacturer,
                          &record.model, &record.serialnumber, &record.operatorname,
                          &record.comment, &record.testDate, &record.testDateTime})
                        q.addBindValue(qs(s == &record.manufacturer || s == &record.serialnumber
                                              ? trimmedText(*s)
                                              : *s));
                    q.addBindValue(record.kneeType);
                    q.addBindValue(static_cast<int>(record.tests.size()));
                    // The forms that find, recordsOf and recordCount search by. They are stored
                    // with the record, so a change to how keys are made would not reach records
                    // already kept.
                    const CtTextKeys keys =
                        ctTextKeys(record.manufacturer, record.serialnumber, record.company,
                                   record.station, record.circuit);
                    for (const std::string* k : {&keys.manufacturer, &keys.serial, &keys.company,
                                                 &keys.station, &keys.circuit})
                        q.addBindValue(qs(*k));
                }
                if (!q.exec()) return failed(q);
                while (q.next()) {
                    std::string hash = us(q.value(1));
                    idOfHash[hash] = q.value(0).toLongLong();
                    inserted.insert(std::move(hash));
                }
                return true;
            }))
        return std::nullopt;

    // The contents the library held already.
    std::vector<const std::string*> kept;
    // These were skipped by the INSERT and gave no id, so their ids are read here. They may come
    // from another PC, another path or an earlier version of the same file.
    for (const std::size_t i : firstOfHash)
        if (!inserted.count(items[i]->hash)) kept.push_back(&items[i]->hash);
    if (!inParts(kept.size(), maxBound, [&](std::size_t from, std::size_t to) {
            Statement q(db);
            q.setForwardOnly(true);
            q.prepare(
                qs("SELECT id, hash FROM records WHERE hash IN (" + placeholders(to - from) + ")"));
            for (std::size_t k = from; k < to; ++k)
                q.addBindValue(qs(*kept[k]));
            if (!q.exec()) return failed(q);
            while (q.next())
                idOfHash[us(q.value(1))] = q.value(0).toLongLong();
            return true;
        }))
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        if (!writes[i]) continue;
        ids[i] = idOfHash[items[i]->hash];
        // Still 0 when neither the insert nor the read gave an id. Going on would point the place
        // at no record.
        if (ids[i] == 0) {
            fail("cannot be written", "a record just kept cannot be found again");
            return std::nullopt;
        }
    }

    // The tests of the records new to the library.
    struct TestRow {
        qlonglong recordId;
        // Pointers into items and curvesMade, so that tests and long curve texts aren't copied;
        // both outlive the statements below.
        const IndexedTest* test;
        const std::string* curve;
    };
    std::vector<std::string> curvesMade;
    std::vector<TestRow> testRows;
    for (const std::size_t i : firstOfHash) {
        if (!inserted.count(items[i]->hash)) continue;
        const RecordToPut& item = *items[i];
        // The caller may bring the curve texts ready made, one for each test. With any other
        // number of them they are made here from the curves.
        const bool made = item.curveTexts.size() == item.record.tests.size();
        if (!made) curvesMade.reserve(curvesMade.size() + item.record.tests.size());
        for (std::size_t t = 0; t < item.record.tests.size(); ++t) {
            const IndexedTest& it = item.record.tests[t];
            if (!made) curvesMade.push_back(curveText(it.curve));
            // A null curve marks a text made here; the next loop hands out curvesMade in the same
            // order. With two tests whose texts were given and then three without, rows 2 to 4 get
            // curvesMade[0] to [2].
            testRows.push_back({ids[i], &it, made ? &item.curveTexts[t] : nullptr});
        }
    }
    // Pointers into curvesMade only once it no longer grows.
    for (std::size_t r = 0, m = 0; r < testRows.size(); ++r)
        if (!testRows[r].curve) testRows[r].curve = &curvesMade[m++];
    // Tied to the column list and the binds as above: 500 / 15 is 33 tests a statement on SQLite,
    // 2000 on a server.
    constexpr std::size_t kTestColumns = 15;
    if (!inParts(testRows.size(), maxBound / kTestColumns, [&](std::size_t from, std::size_t to) {
            Statement q(db);
            q.prepare(qs("INSERT INTO tests (record_id, test, tap, nameplatenum, nameplateden, "
                         "ratio, ratioerror, phase, knee10v, knee10a, knee30v, knee30a, knee45v, "
                         "knee45a, curve) VALUES " +
                         rowPlaceholders(to - from, kTestColumns)));
            for (std::size_t r = from; r < to; ++r) {
                const IndexedTest& it = *testRows[r].test;
                q.addBindValue(testRows[r].recordId);
                q.addBindValue(it.test);
                q.addBindValue(it.tap);
                q.addBindValue(it.nameplateNum);
                for (double v :
                     {it.nameplateDen, it.ratio, it.ratioError, it.phase, it.knee10Volts,
                      it.knee10Amps, it.knee30Volts, it.knee30Amps, it.knee45Volts, it.knee45Amps})
                    q.addBindValue(v);
                q.addBindValue(qs(*testRows[r].curve));
            }
            return q.exec() || failed(q);
        }))
        return std::nullopt;

    // Every place, with its stamp: the touched ones too.
    constexpr std::size_t kPlaceColumns = 5;
    // A touched file gets its new size and time here though its record stays, or stamps would go
    // on telling it as changed. A path should come only once in items: PostgreSQL refuses an
    // upsert that meets the same row twice in one statement.
    if (!inParts(n, maxBound / kPlaceColumns, [&](std::size_t from, std::size_t to) {
            Statement q(db);
            q.prepare(qs("INSERT INTO locations (host, path, filesize, mtime, record_id) VALUES " +
                         rowPlaceholders(to - from, kPlaceColumns) +
                         " ON CONFLICT (host, path) DO UPDATE SET filesize = excluded.filesize, "
                         "mtime = excluded.mtime, record_id = excluded.record_id"));
            for (std::size_t i = from; i < to; ++i) {
                q.addBindValue(qs(host_));
                q.addBindValue(qs(items[i]->path));
                q.addBindValue(qlonglong(items[i]->stamp.size));
                q.addBindValue(qlonglong(items[i]->stamp.mtime));
                q.addBindValue(ids[i]);
            }
            return q.exec() || failed(q);
        }))
        return std::nullopt;

    // Runs sql (ending in "IN (") over the ids, each once.
    auto forIds = [&](const std::string& sql, std::vector<qlonglong> list) {
        // Several items may share a record, and one bound value for each id is enough. An empty
        // list runs no statement at all and counts as success.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return inParts(list.size(), maxBound, [&](std::size_t from, std::size_t to) {
            Statement q(db);
            q.prepare(qs(sql + placeholders(to - from) + ")"));
            for (std::size_t k = from; k < to; ++k)
                q.addBindValue(list[k]);
            return q.exec() || failed(q);
        });
    };
    // A record whose content came back to one of its earlier versions is the latest again.
    std::vector<qlonglong> written, replaced;
    std::vector<std::size_t> placesBefore;
    for (std::size_t i = 0; i < n; ++i) {
        if (!writes[i]) continue;
        written.push_back(ids[i]);
        if (before[i]) {
            // Only candidates for the superseded mark. Whether another place still holds such a
            // record is asked further down, once locations has the new ids; asked before that,
            // each of them would still look held.
            replaced.push_back(before[i]->id);
            placesBefore.push_back(i);
        }
    }
    if (!forIds("UPDATE records SET superseded = 0 WHERE superseded <> 0 AND id IN (", written))
        return std::nullopt;

    // Every content a place held is a version of its record. A place kept before versions
    // were has its first content's version told without its time.
    std::unordered_set<std::string> versioned;
    // Only places that held other content before are asked about, as a place new to the library
    // cannot need its earlier content added.
    if (!inParts(placesBefore.size(), maxBound - 1, [&](std::size_t from, std::size_t to) {
            Statement q(db);
            q.setForwardOnly(true);
            q.prepare(qs("SELECT DISTINCT path FROM record_versions WHERE host = ? AND path IN (" +
                         placeholders(to - from) + ")"));
            q.addBindValue(qs(host_));
            for (std::size_t k = from; k < to; ++k)
                q.addBindValue(qs(items[placesBefore[k]]->path));
            if (!q.exec()) return failed(q);
            while (q.next())
                versioned.insert(us(q.value(0)));
            return true;
        }))
        return std::nullopt;
    struct VersionRow {
        const std::string* path;
        qlonglong recordId;
        const std::string* hash;
        QString time, who, changes;
    };
    // One time and one user for the whole call, so that versions written together read as one
    // change.
    const QString now = qs(utcTimeText(std::time(nullptr)));
    const QString who = qs(user);
    std::vector<VersionRow> versions;
    for (std::size_t i = 0; i < n; ++i) {
        if (!writes[i]) continue;
        // The earlier content goes in ahead of the new one, as describeLatest takes the highest id
        // for the latest version. A place that held A with no version and now holds B gets two
        // rows: A without time, user or changes, then B with them.
        if (before[i] && !versioned.count(items[i]->path))
            versions.push_back({&items[i]->path, before[i]->id, &before[i]->hash, {}, {}, {}});
        versions.push_back({&items[i]->path, ids[i], &items[i]->hash, now, who,
                            qs(changesText(items[i]->edit.lines))});
    }
    // 500 / 7 is 71 versions a statement on SQLite, 497 values.
    constexpr std::size_t kVersionColumns = 7;
    if (!inParts(versions.size(), maxBound / kVersionColumns,
                 [&](std::size_t from, std::size_t to) {
                     Statement q(db);
                     q.prepare(
                         qs("INSERT INTO record_versions (host, path, record_id, hash, changed_at, "
                            "changed_by, changes) VALUES " +
                            rowPlaceholders(to - from, kVersionColumns)));
                     for (std::size_t k = from; k < to; ++k) {
                         const VersionRow& v = versions[k];
                         q.addBindValue(qs(host_));
                         q.addBindValue(qs(*v.path));
                         q.addBindValue(v.recordId);
                         q.addBindValue(qs(*v.hash));
                         q.addBindValue(v.time);
                         q.addBindValue(v.who);
                         q.addBindValue(v.changes);
                     }
                     return q.exec() || failed(q);
                 }))
        return std::nullopt;

    // An edited file's record from before stays as an earlier version, out of the searches,
    // when no place keeps it any more.
    if (!forIds("UPDATE records SET superseded = 1 WHERE NOT EXISTS (SELECT 1 FROM locations l "
                "WHERE l.record_id = records.id) AND id IN (",
                replaced))
        return std::nullopt;

    for (std::size_t i = 0; i < n; ++i) {
        if (!writes[i]) continue;
        // Updated goes by the place, Added by the content. A new path whose content the library
        // held already, or a second item with the same new content, is neither and stays
        // Unchanged, though its place and version were written.
        if (before[i])
            outcomes[i] = AddOutcome::Updated;
        else if (first[i] && inserted.count(items[i]->hash))
            outcomes[i] = AddOutcome::Added;
    }
    return outcomes;
}

// Adds an edit's lines to the latest version of a place, but only while that version has the
// content the edit made. If the file has moved on since, the UPDATE meets no row, and that is no
// failure. With nothing to tell, no statement is run.
bool RecordLibrary::describeLatest(const std::string& path, const EditChanges& edit) {
    const std::string text = changesText(edit.lines);
    if (text.empty()) return true;
    Statement q(database());
    q.prepare("UPDATE record_versions SET changes = CASE WHEN changes = '' THEN ? ELSE changes || "
              "? END WHERE hash = ? AND id = (SELECT MAX(id) FROM record_versions WHERE host = ? "
              "AND path = ?)");
    // Bound twice, once for each branch of the CASE: bare for a version without changes, and with
    // a line break in front to follow those already there, which keeps one change a line.
    q.addBindValue(qs(text));
    q.addBindValue(qs("\n" + text));
    q.addBindValue(qs(edit.hash));
    q.addBindValue(qs(host_));
    q.addBindValue(qs(path));
    if (!q.exec()) return failStatement("cannot be written", q.lastError());
    return true;
}

// Forgets the places for which forget returns true and returns them sorted, or nullopt with
// nothing removed. It opens its own batch, so it can't be called inside one.
std::optional<std::vector<std::string>>
RecordLibrary::prune(const std::function<bool(const std::string& path)>& forget) {
    // Only this PC's places are offered to forget, so a file of another PC that cannot be seen
    // from here is never taken for gone.
    const auto places = stamps();
    if (!places) return std::nullopt;
    // The files are looked at with no statement waiting: a slow share is not the server.
    std::vector<std::string> gone;
    for (const auto& [path, stamp] : *places)
        if (forget(path)) gone.push_back(path);
    const StatementDeadline::Scope scope(deadline());
    if (!beginBatch()) return std::nullopt;
    // Taken after beginBatch, which may have replaced the connection; a handle from before would
    // belong to the removed one.
    QSqlDatabase db = database();
    // The error is kept first, then the batch is rolled back, so a failure on a later path also
    // brings back the places removed before it.
    auto failed = [this](QSqlQuery& q) {
        failStatement("cannot be written", q.lastError());
        rollbackBatch();
        return std::nullopt;
    };
    for (const std::string& path : gone) {
        Statement q(db);
        q.prepare("DELETE FROM locations WHERE host = ? AND path = ?");
        q.addBindValue(qs(host_));
        q.addBindValue(qs(path));
        if (!q.exec()) return failed(q);
        // A file gone goes with its versions.
        Statement v(db);
        v.prepare("DELETE FROM record_versions WHERE host = ? AND path = ?");
        v.addBindValue(qs(host_));
        v.addBindValue(qs(path));
        if (!v.exec()) return failed(v);
    }
    // An earlier version of a file still kept stays.
    for (const char* sql :
         {"DELETE FROM tests WHERE NOT EXISTS (SELECT 1 FROM locations l WHERE l.record_id = "
          "tests.record_id) AND NOT EXISTS (SELECT 1 FROM record_versions v WHERE v.record_id = "
          "tests.record_id)",
          "DELETE FROM records WHERE NOT EXISTS (SELECT 1 FROM locations l WHERE l.record_id = "
          "records.id) AND NOT EXISTS (SELECT 1 FROM record_versions v WHERE v.record_id = "
          "records.id)"}) {
        // Both statements go over the whole library and ask for places and versions of any host: a
        // content that another PC still holds, or held as an earlier version, keeps its record and
        // tests.
        Statement q(db);
        if (!q.exec(sql)) return failed(q);
    }
    // On failure commitBatch has rolled back already.
    if (!commitBatch()) return std::nullopt;
    std::sort(gone.begin(), gone.end());
    return gone;
}

// The place a search shows for record r: this PC's first, else another's.
std::string RecordLibrary::pathOfRecordSql() const {
    // Two subqueries with the same order, so that the path and the host come from the same row of
    // locations. Each has a placeholder for this PC's host, so a statement that starts with this
    // text binds the host twice before anything else.
    const char* order =
        " FROM locations l WHERE l.record_id = r.id ORDER BY CASE WHEN l.host = ? THEN 0 ELSE "
        "1 END, l.host, l.path LIMIT 1)";
    return std::string("(SELECT l.path") + order + ", (SELECT l.host" + order;
}

namespace {

// Reads by position: 0 and 1 come from pathOfRecordSql, 2 to 10 from kFoundColumns. A column added
// there moves the ones recordsOf reads from 11 on, so these places change together.
FoundRecord foundFrom(const QSqlQuery& q) {
    // Columns: path, host, testdate, company, station, circuit, manufacturer, model,
    // serialnumber, numtests, testdatetime.
    FoundRecord f;
    f.path = us(q.value(0));
    f.host = us(q.value(1));
    f.date = us(q.value(2));
    f.company = us(q.value(3));
    f.station = us(q.value(4));
    f.circuit = us(q.value(5));
    f.manufacturer = us(q.value(6));
    f.model = us(q.value(7));
    f.serialnumber = us(q.value(8));
    f.numtests = q.value(9).toInt();
    f.dateTime = us(q.value(10));
    return f;
}

// Starts with a comma because it follows the two columns of pathOfRecordSql.
const char* const kFoundColumns = ", r.testdate, r.company, r.station, r.circuit, "
                                  "r.manufacturer, r.model, r.serialnumber, r.numtests, "
                                  "r.testdatetime";

} // namespace

// Conditions are joined with AND, and an empty field of the filter sets none, so an empty filter
// finds each record that isn't superseded. Records come by date, and undated ones first, as an
// empty text sorts before the others.
std::optional<std::vector<FoundRecord>> RecordLibrary::find(const FindFilter& filter) {
    const StatementDeadline::Scope scope(deadline());
    std::string sql =
        "SELECT " + pathOfRecordSql() + kFoundColumns + " FROM records r WHERE r.superseded = 0";
    // The values have to be added in the order their placeholders appear in sql. The two hosts
    // belong to pathOfRecordSql, at its start; each condition below adds its text and its value
    // together.
    std::vector<QVariant> binds{qs(host_), qs(host_)};
    // A CT's serial number and manufacturer are searched by their keys, the other texts with
    // their case folded: one rule for every letter the records can hold.
    const std::tuple<const char*, const std::string*, std::string (*)(std::string_view)> texts[] = {
        {"serial_key", &filter.serial, ctKey},
        {"manufacturer_key", &filter.manufacturer, ctKey},
        {"company_folded", &filter.company, foldedCase},
        {"station_folded", &filter.station, foldedCase},
        {"circuit_folded", &filter.circuit, foldedCase}};
    // A text that folds to nothing (a serial typed as "--") names nothing to look for: it
    // matches no record, where an empty pattern would match every one.
    for (const auto& [column, text, fold] : texts) {
        if (text->empty()) continue;
        const std::string folded = fold(*text);
        if (folded.empty()) {
            sql += " AND 1 = 0";
            continue;
        }
        // The ESCAPE is what makes the backslashes of containsPattern count: SQLite has no escape
        // character in LIKE unless one is named. The column name comes from the table above and
        // never from the user, whose text is only bound.
        sql += std::string(" AND r.") + column + " LIKE ? ESCAPE '\\'";
        binds.emplace_back(containsPattern(folded));
    }
    // One text looked for in the five columns, joined with OR in brackets so that the other
    // conditions still hold. The folds differ, so a text may vanish under one and not the other: a
    // column for which nothing is left is passed over, and only when none remains does the search
    // match nothing.
    if (!filter.any.empty()) {
        std::string any;
        for (const auto& [column, text, fold] : texts) {
            const std::string folded = fold(filter.any);
            if (folded.empty()) continue;
            any += std::string(any.empty() ? "" : " OR ") + "r." + column + " LIKE ? ESCAPE '\\'";
            binds.emplace_back(containsPattern(folded));
        }
        sql += " AND (" + (any.empty() ? std::string("1 = 0") : any) + ")";
    }
    // An undated record has an empty date, which as a text is less than any upper bound: without
    // this condition a search with only an end date would return the undated ones too. The bounds
    // are compared as texts, so they need the same form as testdate.
    if (!filter.from.empty() || !filter.to.empty()) sql += " AND r.testdate <> ''";
    if (!filter.from.empty()) {
        sql += " AND r.testdate >= ?";
        binds.emplace_back(qs(filter.from));
    }
    if (!filter.to.empty()) {
        sql += " AND r.testdate <= ?";
        binds.emplace_back(qs(filter.to));
    }
    // Sorted as an expression, not by the date index: walking that index would look up every
    // record of the library one by one to test the filter, where a scan and a sort of the few
    // found is several times faster.
    sql += " ORDER BY r.testdate || '', r.id";
    Statement q(database());
    q.setForwardOnly(true);
    q.prepare(qs(sql));
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        fail("cannot be searched", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    std::vector<FoundRecord> out;
    while (q.next())
        out.push_back(foundFrom(q));
    return out;
}

// One CT's records, dated ones first from the oldest, with their tests. Spelling differences that
// the keys ignore don't matter; superseded records are left out.
std::optional<std::vector<HistoryRecord>> RecordLibrary::history(const std::string& manufacturer,
                                                                 const std::string& serial) {
    return recordsOf(manufacturer, serial, {});
}

std::optional<std::vector<HistoryRecord>>
RecordLibrary::modelRecords(const std::string& manufacturer, const std::string& model) {
    // The model has no key column: the manufacturer's spellings of it are found first (a few),
    // and only their records read, not every record of a manufacturer a library holds
    // thousands of.
    const StatementDeadline::Scope scope(deadline());
    Statement q(database());
    q.setForwardOnly(true);
    q.prepare("SELECT DISTINCT model FROM records WHERE manufacturer_key = ? AND superseded = 0");
    q.addBindValue(qs(ctKey(manufacturer)));
    if (!q.exec()) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    // The comparison is made here because ctKey is code of this program, not a function the
    // database knows. The spellings are kept as stored, since recordsOf looks for them exactly.
    const std::string key = ctKey(model);
    std::vector<std::string> spellings;
    while (q.next())
        if (const std::string m = us(q.value(0)); ctKey(m) == key) spellings.push_back(m);
    // Must return here: recordsOf takes an empty list as no condition on the model and would give
    // back the manufacturer's records of other models.
    if (spellings.empty()) return std::vector<HistoryRecord>();
    return recordsOf(manufacturer, std::nullopt, spellings);
}

// Reads the records and then their tests in two statements with the same condition, joined here by
// id, which spares a statement for each record. No serial means any serial number, and no models
// means any model.
std::optional<std::vector<HistoryRecord>>
RecordLibrary::recordsOf(const std::string& manufacturer, const std::optional<std::string>& serial,
                         const std::vector<std::string>& models) {
    const StatementDeadline::Scope scope(deadline());
    QSqlDatabase db = database();
    Statement q(db);
    q.setForwardOnly(true);
    std::string which = std::string("r.manufacturer_key = ?") +
                        (serial ? " AND r.serial_key = ?" : "") + " AND r.superseded = 0";
    // Two models make " AND r.model IN (?, ?", and the line after the loop closes the bracket.
    for (std::size_t i = 0; i < models.size(); ++i)
        which += i == 0 ? " AND r.model IN (?" : ", ?";
    if (!models.empty()) which += ")";
    // Shared by both statements, and must follow the order of the placeholders in which:
    // manufacturer, serial number if asked for, models.
    const auto bindWhich = [&](QSqlQuery& query) {
        query.addBindValue(qs(ctKey(manufacturer)));
        if (serial) query.addBindValue(qs(ctKey(*serial)));
        for (const std::string& m : models)
            query.addBindValue(qs(m));
    };
    // Undated records go last: the first record is the CT's reference.
    q.prepare(qs("SELECT " + pathOfRecordSql() + kFoundColumns +
                 ", r.kneetype, r.id, r.hash FROM records r WHERE " + which +
                 " ORDER BY CASE WHEN r.testdate = '' THEN 1 ELSE 0 END, "
                 "r.testdate, r.testdatetime, r.id"));
    // For the two subqueries of pathOfRecordSql, which stand before the WHERE and so come before
    // its values.
    q.addBindValue(qs(host_));
    q.addBindValue(qs(host_));
    bindWhich(q);
    if (!q.exec()) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    std::vector<HistoryRecord> out;
    // Keeps positions in out, not pointers, as out moves its elements while it grows.
    std::map<qlonglong, std::size_t> byId;
    while (q.next()) {
        HistoryRecord h;
        h.found = foundFrom(q);
        // 11 to 13 are the knee type, id and hash that this SELECT adds after the columns
        // foundFrom reads.
        h.kneeType = q.value(11).toInt();
        h.hash = us(q.value(13));
        byId[q.value(12).toLongLong()] = out.size();
        out.push_back(std::move(h));
    }
    Statement t(db);
    t.setForwardOnly(true);
    t.prepare(qs("SELECT t.record_id, t.test, t.tap, t.nameplatenum, t.nameplateden, t.ratio, "
                 "t.ratioerror, t.phase, t.knee10v, t.knee10a, t.knee30v, t.knee30a, t.knee45v, "
                 "t.knee45a, t.curve FROM tests t JOIN records r ON r.id = t.record_id WHERE " +
                 which + " ORDER BY t.record_id, t.test"));
    bindWhich(t);
    if (!t.exec()) {
        fail("cannot be read", sqlErrorText(t.lastError()));
        return std::nullopt;
    }
    while (t.next()) {
        const auto at = byId.find(t.value(0).toLongLong());
        // The two statements see the library at different moments: a record another PC added
        // between them has tests here but no entry in out.
        if (at == byId.end()) continue;
        out[at->second].tests.push_back(testOfRow(t, 1));
    }
    return out;
}

// Reads 14 columns from first on, in a fixed order: three whole numbers, ten figures, and the
// curve at first + 13. recordsOf passes 1, as its column 0 is the record's id, so the curve is
// read from column 14. A NULL figure comes out as 0.
IndexedTest RecordLibrary::testOfRow(const QSqlQuery& q, int first) {
    IndexedTest it;
    it.test = q.value(first).toInt();
    it.tap = q.value(first + 1).toInt();
    it.nameplateNum = q.value(first + 2).toInt();
    double* figures[] = {&it.nameplateDen, &it.ratio,      &it.ratioError,  &it.phase,
                         &it.knee10Volts,  &it.knee10Amps, &it.knee30Volts, &it.knee30Amps,
                         &it.knee45Volts,  &it.knee45Amps};
    for (int i = 0; i < 10; ++i)
        *figures[i] = q.value(first + 3 + i).toDouble();
    it.curve = curveFromText(us(q.value(first + 13)));
    return it;
}

// Uses the same condition as history, so it counts what history would return without reading
// records or tests. COUNT gives one row even when nothing matches, so 0 is an answer and nullopt a
// failure.
std::optional<int> RecordLibrary::recordCount(const std::string& manufacturer,
                                              const std::string& serial) {
    const StatementDeadline::Scope scope(deadline());
    Statement q(database());
    q.prepare("SELECT COUNT(*) FROM records WHERE manufacturer_key = ? AND serial_key = ? AND "
              "superseded = 0");
    q.addBindValue(qs(ctKey(manufacturer)));
    q.addBindValue(qs(ctKey(serial)));
    if (!q.exec() || !q.next()) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    return q.value(0).toInt();
}

std::optional<bool> RecordLibrary::holdsRecords() {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // Stops at the first record found, where a count would go over the whole table. No row is the
    // answer no, not a failure.
    if (!q.exec("SELECT 1 FROM records WHERE superseded = 0 LIMIT 1")) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    return q.next();
}

// Other serial numbers of the same manufacturer that may be a typing slip of this one. Each key is
// one CT, shown with one of its spellings and its number of records. The database narrows by
// length, and keysOneApart then decides on each key left.
std::optional<std::vector<SimilarCt>>
RecordLibrary::possiblySameCts(const std::string& manufacturer, const std::string& serial) {
    const StatementDeadline::Scope scope(deadline());
    const std::string key = ctKey(serial);
    Statement q(database());
    q.setForwardOnly(true);
    // Only keys of a length one apart can be one character apart.
    q.prepare("SELECT serial_key, MIN(manufacturer), MIN(serialnumber), COUNT(*) FROM records "
              "WHERE manufacturer_key = ? AND serial_key <> ? AND superseded = 0 AND "
              "length(serial_key) BETWEEN ? "
              "AND ? GROUP BY serial_key ORDER BY MIN(serialnumber)");
    // Counted in whole characters, as length() in the database does; QString's own size counts a
    // character outside the basic plane as two. A key of 4 characters asks for lengths 3 to 5: one
    // dropped, one changed, one added.
    const int length = qs(key).toUcs4().size();
    q.addBindValue(qs(ctKey(manufacturer)));
    q.addBindValue(qs(key));
    q.addBindValue(length - 1);
    q.addBindValue(length + 1);
    if (!q.exec()) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    std::vector<SimilarCt> out;
    while (q.next())
        if (keysOneApart(key, us(q.value(0))))
            out.push_back({us(q.value(1)), us(q.value(2)), q.value(3).toInt()});
    return out;
}

std::optional<ChangeLimits> RecordLibrary::limits() {
    const StatementDeadline::Scope scope(deadline());
    Statement q(database());
    if (!q.exec("SELECT name, value FROM settings")) {
        fail("cannot be read", sqlErrorText(q.lastError()));
        return std::nullopt;
    }
    // A limit not in the table keeps the default of ChangeLimits, and names not known here are
    // passed over.
    ChangeLimits out;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == QLatin1String("voltsPercent")) out.voltsPercent = q.value(1).toDouble();
        if (name == QLatin1String("ratioPercent")) out.ratioPercent = q.value(1).toDouble();
    }
    return out;
}

// Both limits are written in one batch, so that another PC never reads a new one beside an old
// one. It begins the batch itself and so can't be called inside one.
bool RecordLibrary::setLimits(const ChangeLimits& limits) {
    const StatementDeadline::Scope scope(deadline());
    if (!beginBatch()) return false;
    // The names are the ones limits looks for: a name changed in one place only would leave the
    // default in force without an error.
    for (const auto& [name, value] : {std::pair{"voltsPercent", limits.voltsPercent},
                                      std::pair{"ratioPercent", limits.ratioPercent}}) {
        Statement q(database());
        q.prepare("INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE "
                  "SET value = excluded.value");
        q.addBindValue(QString::fromLatin1(name));
        q.addBindValue(value);
        if (!q.exec()) {
            // Kept before the rollback, which takes back the first limit when it was the second
            // that failed.
            fail("cannot be written", sqlErrorText(q.lastError()));
            rollbackBatch();
            return false;
        }
    }
    return commitBatch();
}

} // namespace lumo
