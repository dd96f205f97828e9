/*
 * Turns a library URL into the place to connect to, and that place back into text for messages.
 * Parsing cuts the text from the outside in: scheme, database after the first slash, user before
 * the last @, port after the last colon, and what remains is the host. The first part that does
 * not fit ends it with an error and no location.
 */
#include "library/LibraryLocation.h"
#include "core/DataFolder.h"

#include <cstdlib>
#include <filesystem>

namespace lumo {
namespace fs = std::filesystem;

std::string LibraryLocation::name() const {
    if (engine == LibraryEngine::SQLite) return sqlitePath;
    std::string url = "postgresql://";
    if (!user.empty()) url += user + "@";
    url += host;
    if (port != 5432) url += ":" + std::to_string(port);
    return url + "/" + database;
}

std::string defaultLibraryFile() {
    return lumoDataFile("library.sqlite");
}

LibraryLocationParse parseLibraryUrl(std::string_view url) {
    LibraryLocationParse out;
    if (url.empty()) {
        LibraryLocation l;
        l.sqlitePath = defaultLibraryFile();
        out.location = l;
        return out;
    }
    const std::string text(url);
    // out.location is still unset whenever this runs, so a refused URL yields an error and no
    // location.
    auto refuse = [&](const std::string& why) {
        out.error = "The library URL \"" + text + "\" " + why +
                    " (the form is postgresql://user@host[:port]/database)";
        return out;
    };
    std::string_view rest = url;
    bool schemeOk = false;
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (rest.substr(0, scheme.size()) == scheme) {
            rest.remove_prefix(scheme.size());
            schemeOk = true;
            break;
        }
    }
    if (!schemeOk) return refuse("is not a PostgreSQL URL");
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return refuse("names no database");
    std::string_view authority = rest.substr(0, slash);
    const std::string_view database = rest.substr(slash + 1);
    // A second slash, a query such as "?sslmode=require" or a fragment is refused rather than
    // taken into the database name.
    if (database.empty() || database.find_first_of("/?#") != std::string_view::npos)
        return refuse("names no database, or more than a database");
    LibraryLocation l;
    l.engine = LibraryEngine::PostgreSQL;
    l.database = std::string(database);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos)
            return refuse("holds a password: keep it in the password file (~/.pgpass) instead");
        l.user = std::string(user);
        authority.remove_prefix(at + 1);
    }
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        int value = 0;
        for (char c : port) {
            // The limit is tested before each multiplication, so value stays at or below 655359
            // and a long row of digits cannot overflow the int.
            if (c < '0' || c > '9' || value > 65535) return refuse("has a bad port");
            value = value * 10 + (c - '0');
        }
        // Catches what the loop lets through: no digits after the colon, port 0, and a last digit
        // that takes the value past 65535.
        if (port.empty() || value < 1 || value > 65535) return refuse("has a bad port");
        l.port = value;
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return refuse("names no server");
    l.host = std::string(authority);
    out.location = l;
    return out;
}

} // namespace lumo
