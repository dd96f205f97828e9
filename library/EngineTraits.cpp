#include "library/EngineTraits.h"

namespace lumo {

const EngineTraits& engineTraits(LibraryEngine engine) {
    // SQLite: BEGIN IMMEDIATE takes the write lock at once, so two writers queue on the busy
    // time-out instead of failing at their first write. A SQLite file is one program's: its
    // own tables, views, indexes or triggers (not SQLite's internal sqlite_ ones) make it not
    // ours to write into.
    static const EngineTraits kSqlite{
        LibraryEngine::SQLite,
        "QSQLITE",
        "INTEGER PRIMARY KEY",
        "REAL",
        "BEGIN IMMEDIATE",
        "",
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
        "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!' LIMIT 1"};
    // PostgreSQL: a transaction-scoped advisory lock (the number is LUMO's own) serializes
    // schema creation; CREATE TABLE alone would collide on the catalog's unique keys. A team's
    // database may host other schemas and tables beside the library: no foreign check.
    static const EngineTraits kPostgres{
        LibraryEngine::PostgreSQL,
        "QPSQL",
        "BIGSERIAL PRIMARY KEY",
        "DOUBLE PRECISION",
        "BEGIN",
        "SELECT pg_advisory_xact_lock(5486652621)",
        "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?",
        ""};
    return engine == LibraryEngine::PostgreSQL ? kPostgres : kSqlite;
}

std::string engineSql(const EngineTraits& traits, std::string sql) {
    auto replaceAll = [&sql](const std::string& from, const std::string& to) {
        for (std::size_t at = sql.find(from); at != std::string::npos;
             at = sql.find(from, at + to.size()))
            sql.replace(at, from.size(), to);
    };
    replaceAll("{id}", traits.idColumn);
    replaceAll("{real}", traits.realType);
    return sql;
}

} // namespace lumo
