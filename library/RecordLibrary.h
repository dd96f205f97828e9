#pragma once
// The record library: one connection to its database (the SQLite file or a PostgreSQL
// server) and every query on it. Records are kept by their content (a SHA-256 of the file),
// each with the places (host, path) where PCs keep it, so the same record copied to two
// PCs is one record in a CT's history. Use an object from the thread that made it only (Qt
// SQL's rule); the indexer decodes on worker threads and writes here.

#include "core/FileStamp.h"
#include "library/CurveChange.h"
#include "library/IndexedRecord.h"
#include "library/LibraryLocation.h"

#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace lumo {

// What a search gives for one record.
struct FoundRecord {
    std::string path;     // where this PC keeps it, else where another PC does
    std::string host;     // the PC of path
    std::string date;     // "YYYY-MM-DD" or empty
    std::string dateTime; // the record's own date text, as the record shows it
    std::string company, station, circuit, manufacturer, model, serialnumber;
    int numtests = 0;
};

// Text filters match any part, in any case; dates are "YYYY-MM-DD", both ends included.
struct FindFilter {
    std::string serial{}, manufacturer{}, company{}, station{}, circuit{};
    std::string from{}, to{};
    std::string any{}; // matches the serial, manufacturer, company, station or circuit
};

// A record in a CT's history, with its tests.
struct HistoryRecord {
    FoundRecord found;
    std::string hash; // the record's content key
    int kneeType = 3;
    std::vector<IndexedTest> tests;
};

// Another CT the library holds, as its first record's header names it.
struct SimilarCt {
    std::string manufacturer, serialnumber;
    int records = 0;
};

class StatementDeadline;

// What an edit changed in a record file (records/RecordChanges.h), one line a change, and the
// content it made (the SHA-256 of the file as saved).
struct EditChanges {
    std::string hash;
    std::vector<std::string> lines;
};

// One record file to keep, as a batch writes it: its place, stamp and content hash, what the
// library keeps of it, and the text of each test's curve (curveText, made where the record
// was decoded; made by the writer when it does not match the tests).
struct RecordToPut {
    std::string path;
    FileStamp stamp;
    std::string hash;
    IndexedRecord record;
    std::vector<std::string> curveTexts;
    // What an edit changed: none when its lines are empty (putRecord's edit).
    EditChanges edit;
};

class RecordLibrary {
  public:
    enum class AddOutcome { Added, Updated, Unchanged };
    // What the last failure was, for a caller that acts on it: a deadlocked batch is worth
    // another try; a server that is not answering is not.
    enum class Failure { None, Other, Locked, Deadlock, NotAnswering, Damaged };

    // host names this PC in the places kept (the machine's name by default).
    explicit RecordLibrary(LibraryLocation where, std::string host = {});
    ~RecordLibrary();
    RecordLibrary(const RecordLibrary&) = delete;
    RecordLibrary& operator=(const RecordLibrary&) = delete;

    // Connects and creates or upgrades the schema (up to schemaVersion: the tests open an
    // older library this way). False with error() when the library cannot be reached, is
    // damaged or locked, or is not a library: nothing is created over it then. Open already,
    // a SQLite library whose file was deleted or replaced since is opened afresh, so nothing
    // is written into a file no one will read again.
    bool open(int schemaVersion = -1);
    bool isOpen() const { return open_; }
    // SQLite: how long an open or a write waits for another connection's lock before it is
    // "in use"; tests shorten it.
    int busyTimeoutMs = 5000;

    const LibraryLocation& location() const { return where_; }
    const std::string& host() const { return host_; }
    // Who the versions this object adds came from: the login name by default.
    std::string user;
    // The message of the last failure; it names the library.
    const std::string& error() const { return error_; }
    Failure failure() const { return failure_; }

    // The size and modification time of every file this PC keeps in the library, by path: a
    // file whose stamp is unchanged is not read again.
    std::optional<std::unordered_map<std::string, FileStamp>> stamps();

    // Writes go in batches: begin, put, commit (or roll back on a failure). The first batch
    // of an open checks a SQLite file (quick_check): a damaged one takes no write.
    bool beginBatch();
    bool commitBatch();
    void rollbackBatch();
    // Keeps the record read from path (with its stamp and content hash). Inside a batch.
    // edit, what an edit changed, goes with the new version a changed content makes; when
    // the content is what the library keeps already (an add that read the file before the
    // edit was handed), with the file's latest version if that is the content the edit made.
    std::optional<AddOutcome> putRecord(const std::string& path, const FileStamp& stamp,
                                        const std::string& hash, const IndexedRecord& record,
                                        const EditChanges* edit = nullptr);
    // Keeps many records at once (inside a batch), as putRecord would one after another, in a
    // few statements whatever their number: each statement is prepared once and writes every
    // row of its table for the lot. The outcome of each record, in their order; nullopt on a
    // failure (roll the batch back then: part of it may have been written). Every path
    // appears once.
    std::optional<std::vector<AddOutcome>>
    putRecords(const std::vector<const RecordToPut*>& records);

    // Forgets this PC's places that forget says to (placeState tells which are gone), and the
    // records no PC keeps any more. The paths forgotten, in name order; nullopt on a failure
    // (nothing is forgotten then).
    std::optional<std::vector<std::string>>
    prune(const std::function<bool(const std::string& path)>& forget);

    std::optional<std::vector<FoundRecord>> find(const FindFilter& filter);

    // Every record of the CT (manufacturer and serial number by their keys, as
    // records/CtIdentity.h folds them), oldest first.
    std::optional<std::vector<HistoryRecord>> history(const std::string& manufacturer,
                                                      const std::string& serial);
    // Every record of the manufacturer's CTs of one model (the model compared by the same key),
    // oldest first as history gives them: the sister units of a CT.
    std::optional<std::vector<HistoryRecord>> modelRecords(const std::string& manufacturer,
                                                           const std::string& model);
    // How many records of the CT the library holds.
    std::optional<int> recordCount(const std::string& manufacturer, const std::string& serial);
    // Whether the library holds any record at all (a new team library holds none).
    std::optional<bool> holdsRecords();
    // The CTs of the same manufacturer whose serial number's key is one character apart from
    // this one's: possibly the same CT, its plate typed otherwise. By serial number.
    std::optional<std::vector<SimilarCt>> possiblySameCts(const std::string& manufacturer,
                                                          const std::string& serial);

    // The limits of the "investigate" flag, kept with the library.
    std::optional<ChangeLimits> limits();
    bool setLimits(const ChangeLimits& limits);

  private:
    // The CT ratings and the record versions are kept in tables of their own, on this
    // connection.
    friend class RatingStore;
    friend class DueTests;
    friend class RecordVersions;
    QSqlDatabase database() const;
    // Every failure goes through here: past the statement deadline the message is the
    // server's not answering, whatever the statement was.
    bool fail(const std::string& what, const std::string& reason, Failure kind = Failure::Other);
    bool failNotAnswering();
    // A statement's failure, told by its error: locked, deadlocked, or what.
    bool failStatement(const std::string& what, const QSqlError& error);
    // Another connection holds the database past the busy time-out.
    bool failLocked(const QSqlError& error);
    // SQLite: whether the file at the library's path is still the one this connection opened.
    bool stillTheFileOpened() const;
    // SQLite: whether the file is whole, asked once an open before its first write.
    bool checkIntact();
    // The deadline of the statements of one call (none on SQLite).
    StatementDeadline* deadline() const { return deadline_.get(); }
    std::string pathOfRecordSql() const;
    // A test read from the columns test, tap, nameplatenum, nameplateden, ratio, ratioerror,
    // phase, knee10v, knee10a, knee30v, knee30a, knee45v, knee45a, curve, from first on.
    static IndexedTest testOfRow(const QSqlQuery& q, int first);
    // The manufacturer's records (of one CT when serial is given; of these model texts when
    // any are given), oldest first, with their tests.
    std::optional<std::vector<HistoryRecord>> recordsOf(const std::string& manufacturer,
                                                        const std::optional<std::string>& serial,
                                                        const std::vector<std::string>& models);
    // Adds the edit's changes to the latest version of path when it has the edit's content.
    bool describeLatest(const std::string& path, const EditChanges& edit);

    LibraryLocation where_;
    std::string host_;
    QString connection_;
    bool open_ = false;
    bool inBatch_ = false;
    std::string error_;
    Failure failure_ = Failure::None;
    FileStamp opened_;           // SQLite: the file this connection opened
    bool intactChecked_ = false; // SQLite: quick_check passed since the open
    std::unique_ptr<StatementDeadline> deadline_;
};

// The machine's host name, as kept with each place.
std::string localHostName();

// Blanks around a header text removed, as a CT's key compares.
std::string trimmedText(const std::string& s);

// A moment as the library keeps it: "YYYY-MM-DD HH:MM:SS UTC".
std::string utcTimeText(std::time_t t);

} // namespace lumo
