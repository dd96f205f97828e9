#pragma once
// The few places where the library's two database engines differ: the Qt SQL driver, column
// types, how a write transaction starts, how two first users at once are kept apart and how
// a table's existence is asked. Everything else is one SQL text for both.

#include "library/LibraryLocation.h"

#include <string>

namespace lumo {

struct EngineTraits {
    LibraryEngine engine;
    const char* driver;     // Qt SQL driver name
    const char* idColumn;   // an integer key the database numbers itself
    const char* realType;   // a double
    const char* beginWrite; // starts a transaction that writes
    // Run first in a transaction that creates or upgrades the schema, so a second user doing
    // the same waits instead of colliding; empty when beginWrite already locks the database.
    const char* schemaLock;
    // One row when the table named by the bound value exists.
    const char* tableExists;
    // Rows when a database without the library's version holds anything of its own, which
    // makes it another program's; empty where a database may hold other tables beside ours.
    const char* foreignObjects;
};

const EngineTraits& engineTraits(LibraryEngine engine);

// The schema text with {id} and {real} replaced by the engine's types.
std::string engineSql(const EngineTraits& traits, std::string sql);

} // namespace lumo
