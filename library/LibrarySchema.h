#pragma once
// The record library's tables, created and upgraded by numbered steps. The version lives in
// the table lumo_library; each step runs in its own transaction, under the engine's schema
// lock, and moves the version on by one, so a library is never left between two versions and
// two first users at once do not collide. A database whose version is newer than this program
// knows, that holds the library's tables without a version, or (a SQLite file) that holds
// another program's tables, is refused, never recreated.

#include "library/EngineTraits.h"

#include <string>

class QSqlDatabase;

namespace lumo {

inline constexpr int kLibrarySchemaVersion = 4;

// What the library keeps beside a record's header texts (UTF-8, as typed) for finding it:
// the CT's keys and the searched texts with their case folded.
struct CtTextKeys {
    std::string manufacturer, serial, company, station, circuit;
};
CtTextKeys ctTextKeys(const std::string& manufacturer, const std::string& serial,
                      const std::string& company, const std::string& station,
                      const std::string& circuit);

// Creates or upgrades the schema up to targetVersion (the tests stop early to upgrade an
// older library). False with a message (without the library's name: the caller adds it).
bool upgradeLibrarySchema(QSqlDatabase& db, const EngineTraits& traits, int targetVersion,
                          std::string& error);

// The version the database holds; 0 for a database without the library's tables, -1 with
// error when it cannot be read.
int librarySchemaVersion(QSqlDatabase& db, const EngineTraits& traits, std::string& error);

} // namespace lumo
