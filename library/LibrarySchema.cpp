#include "library/LibrarySchema.h"

#include "library/SqlText.h"
#include "library/Statement.h"
#include "records/CtIdentity.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace lumo {
namespace {

// Fills what a step's new columns hold for the records already kept; false with error.
using StepFill = bool (*)(QSqlDatabase& db, std::string& error);

struct Step {
    std::vector<const char*> sql;
    StepFill fill = nullptr; // run after sql, in the same transaction
};

bool fillCtKeys(QSqlDatabase& db, std::string& error);

// Step n takes the library from version n - 1 to n. Never edit a step that has shipped: add
// the next one.
const std::vector<Step>& upgradeSteps() {
    static const std::vector<Step> kSteps = {
        // 1: records by their content, where each PC keeps them, their tests, the settings.
        {{
            "CREATE TABLE records ("
            " id {id},"
            " hash TEXT NOT NULL UNIQUE,"
            " company TEXT NOT NULL, station TEXT NOT NULL, circuit TEXT NOT NULL,"
            " manufacturer TEXT NOT NULL, model TEXT NOT NULL, serialnumber TEXT NOT NULL,"
            " operatorname TEXT NOT NULL, comment TEXT NOT NULL,"
            " testdate TEXT NOT NULL, testdatetime TEXT NOT NULL,"
            " kneetype INTEGER NOT NULL, numtests INTEGER NOT NULL)",
            "CREATE TABLE locations ("
            " host TEXT NOT NULL, path TEXT NOT NULL,"
            " filesize BIGINT NOT NULL, mtime BIGINT NOT NULL,"
            " record_id BIGINT NOT NULL REFERENCES records (id),"
            " PRIMARY KEY (host, path))",
            "CREATE TABLE tests ("
            " record_id BIGINT NOT NULL REFERENCES records (id),"
            " test INTEGER NOT NULL, tap INTEGER NOT NULL,"
            " nameplatenum INTEGER NOT NULL, nameplateden {real} NOT NULL,"
            " ratio {real} NOT NULL, ratioerror {real} NOT NULL, phase {real} NOT NULL,"
            " knee10v {real} NOT NULL, knee10a {real} NOT NULL,"
            " knee30v {real} NOT NULL, knee30a {real} NOT NULL,"
            " knee45v {real} NOT NULL, knee45a {real} NOT NULL,"
            " curve TEXT NOT NULL,"
            " PRIMARY KEY (record_id, test))",
            "CREATE TABLE settings (name TEXT PRIMARY KEY, value {real} NOT NULL)",
        }},
        // 2: the indexes a search, a CT's history and a prune use.
        {{
            "CREATE INDEX records_ct ON records (serialnumber, manufacturer)",
            "CREATE INDEX records_date ON records (testdate)",
            "CREATE INDEX locations_record ON locations (record_id)",
        }},
        // 3: a CT's identity and the searches by one case rule (records/CtIdentity.h): the
        // keys of manufacturer and serial number, and the header texts a search looks in
        // with their case folded. Kept beside the texts as typed, which the header shows.
        {{
             "ALTER TABLE records ADD COLUMN manufacturer_key TEXT NOT NULL DEFAULT ''",
             "ALTER TABLE records ADD COLUMN serial_key TEXT NOT NULL DEFAULT ''",
             "ALTER TABLE records ADD COLUMN company_folded TEXT NOT NULL DEFAULT ''",
             "ALTER TABLE records ADD COLUMN station_folded TEXT NOT NULL DEFAULT ''",
             "ALTER TABLE records ADD COLUMN circuit_folded TEXT NOT NULL DEFAULT ''",
             "CREATE INDEX records_ct_key ON records (manufacturer_key, serial_key)",
         },
         fillCtKeys},
        // 4: what a team knows about its CTs and what was changed in its records: each CT's
        // rating by its keys, with when and by whom it was last set; every version a record
        // had at a place, with its time, user and what an editor changed; a record replaced
        // by a newer version is kept, marked, and left out of searches and histories.
        {{
            "CREATE TABLE ct_ratings ("
            " manufacturer_key TEXT NOT NULL, serial_key TEXT NOT NULL,"
            " manufacturer TEXT NOT NULL, serialnumber TEXT NOT NULL,"
            " rating TEXT NOT NULL, changed_at TEXT NOT NULL, changed_by TEXT NOT NULL,"
            " PRIMARY KEY (manufacturer_key, serial_key))",
            "CREATE TABLE record_versions ("
            " id {id},"
            " host TEXT NOT NULL, path TEXT NOT NULL,"
            " record_id BIGINT NOT NULL REFERENCES records (id),"
            " hash TEXT NOT NULL, changed_at TEXT NOT NULL, changed_by TEXT NOT NULL,"
            " changes TEXT NOT NULL)",
            "CREATE INDEX record_versions_place ON record_versions (host, path)",
            // A record's edits are found by its content.
            "CREATE INDEX record_versions_hash ON record_versions (hash)",
            "ALTER TABLE records ADD COLUMN superseded INTEGER NOT NULL DEFAULT 0",
        }},
    };
    return kSteps;
}

bool fillCtKeys(QSqlDatabase& db, std::string& error) {
    struct Row {
        qlonglong id;
        QString keys[5];
    };
    std::vector<Row> rows;
    {
        Statement q(db);
        q.setForwardOnly(true);
        if (!q.exec("SELECT id, manufacturer, serialnumber, company, station, circuit FROM "
                    "records")) {
            error = sqlErrorText(q.lastError());
            return false;
        }
        while (q.next()) {
            const CtTextKeys k = ctTextKeys(us(q.value(1)), us(q.value(2)), us(q.value(3)),
                                            us(q.value(4)), us(q.value(5)));
            rows.push_back(
                {q.value(0).toLongLong(),
                 {qs(k.manufacturer), qs(k.serial), qs(k.company), qs(k.station), qs(k.circuit)}});
        }
    }
    // A server is a round trip away: its rows go a few hundred to a statement. A SQLite file
    // is at hand, and an UPDATE ... FROM would need a newer SQLite than some PCs have.
    const bool server = db.driverName() == QLatin1String("QPSQL");
    const std::size_t chunk = server ? 500 : 1;
    for (std::size_t first = 0; first < rows.size(); first += chunk) {
        const std::size_t count = std::min(chunk, rows.size() - first);
        QString sql;
        if (server) {
            sql = QStringLiteral("UPDATE records SET manufacturer_key = v.m, serial_key = v.s, "
                                 "company_folded = v.c, station_folded = v.st, circuit_folded = "
                                 "v.ci FROM (VALUES ");
            for (std::size_t i = 0; i < count; ++i)
                sql += i == 0 ? QStringLiteral("(CAST(? AS BIGINT), ?, ?, ?, ?, ?)")
                              : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
            sql += QStringLiteral(") AS v (id, m, s, c, st, ci) WHERE records.id = v.id");
        } else {
            sql = QStringLiteral("UPDATE records SET manufacturer_key = ?, serial_key = ?, "
                                 "company_folded = ?, station_folded = ?, circuit_folded = ? "
                                 "WHERE id = ?");
        }
        Statement u(db);
        if (!u.prepare(sql)) {
            error = sqlErrorText(u.lastError());
            return false;
        }
        for (std::size_t i = first; i < first + count; ++i) {
            if (server) u.addBindValue(rows[i].id);
            for (const QString& k : rows[i].keys)
                u.addBindValue(k);
            if (!server) u.addBindValue(rows[i].id);
        }
        if (!u.exec()) {
            error = sqlErrorText(u.lastError());
            return false;
        }
    }
    return true;
}

bool exec(Statement& q, const std::string& sql, std::string& error) {
    if (q.exec(QString::fromStdString(sql))) return true;
    error = sqlErrorText(q.lastError());
    return false;
}

bool tableExists(QSqlDatabase& db, const EngineTraits& traits, const char* table, bool& exists,
                 std::string& error) {
    Statement q(db);
    q.prepare(traits.tableExists);
    q.addBindValue(QString::fromLatin1(table));
    if (!q.exec()) {
        error = sqlErrorText(q.lastError());
        return false;
    }
    exists = q.next();
    return true;
}

// Runs one step (or, for step 0, the version table) unless another user did it first.
bool runStep(QSqlDatabase& db, const EngineTraits& traits, int step, std::string& error) {
    Statement q(db);
    if (!exec(q, traits.beginWrite, error)) return false;
    auto fail = [&] {
        Statement(db).exec("ROLLBACK");
        return false;
    };
    if (*traits.schemaLock && !exec(q, traits.schemaLock, error)) return fail();
    const int version = librarySchemaVersion(db, traits, error);
    if (version < 0) return fail();
    if (version < step) {
        if (step == 1) {
            // A database holding our tables without a version is not ours to change.
            bool found = false;
            for (const char* table : {"records", "locations", "tests", "settings"}) {
                if (!tableExists(db, traits, table, found, error)) return fail();
                if (found) {
                    error = std::string("it holds a table \"") + table +
                            "\" but no library version: it is not a LUMO record library";
                    return fail();
                }
            }
            if (*traits.foreignObjects) {
                if (!exec(q, traits.foreignObjects, error)) return fail();
                if (q.next()) {
                    error = "it holds tables of another program";
                    return fail();
                }
                q.finish();
            }
            if (!exec(q, "CREATE TABLE lumo_library (version INTEGER NOT NULL)", error) ||
                !exec(q, "INSERT INTO lumo_library (version) VALUES (0)", error))
                return fail();
        }
        const Step& s = upgradeSteps()[static_cast<std::size_t>(step - 1)];
        for (const char* sql : s.sql)
            if (!exec(q, engineSql(traits, sql), error)) return fail();
        if (s.fill && !s.fill(db, error)) return fail();
        if (!exec(q, "UPDATE lumo_library SET version = " + std::to_string(step), error))
            return fail();
    }
    if (!exec(q, "COMMIT", error)) return fail();
    return true;
}

} // namespace

int librarySchemaVersion(QSqlDatabase& db, const EngineTraits& traits, std::string& error) {
    bool exists = false;
    if (!tableExists(db, traits, "lumo_library", exists, error)) return -1;
    if (!exists) return 0;
    Statement q(db);
    if (!q.exec("SELECT version FROM lumo_library")) {
        error = sqlErrorText(q.lastError());
        return -1;
    }
    if (!q.next()) {
        error = "its version row is missing";
        return -1;
    }
    return q.value(0).toInt();
}

// From version 0 to target 2 this runs steps 1 and 2; from 2 to 2 it runs none. When step 2 fails,
// step 1 stays committed and the next call goes on from there. targetVersion must not be above
// kLibrarySchemaVersion, since runStep uses the step number as an index.
bool upgradeLibrarySchema(QSqlDatabase& db, const EngineTraits& traits, int targetVersion,
                          std::string& error) {
    const int version = librarySchemaVersion(db, traits, error);
    if (version < 0) return false;
    if (version > kLibrarySchemaVersion) {
        error = "it was made by a newer LUMO (library version " + std::to_string(version) +
                "; this one knows up to " + std::to_string(kLibrarySchemaVersion) + ")";
        return false;
    }
    for (int step = version + 1; step <= targetVersion; ++step)
        if (!runStep(db, traits, step, error)) return false;
    return true;
}

CtTextKeys ctTextKeys(const std::string& manufacturer, const std::string& serial,
                      const std::string& company, const std::string& station,
                      const std::string& circuit) {
    return {ctKey(manufacturer), ctKey(serial), foldedCase(company), foldedCase(station),
            foldedCase(circuit)};
}

} // namespace lumo
