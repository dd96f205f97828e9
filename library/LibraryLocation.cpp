#include "library/LibraryLocation.h"
#include "core/DataFolder.h"

#include <algorithm>
#include <cctype>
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

std::string maskedUrlText(std::string_view url) {
    std::string text(url);
    // The user part runs to the last '@' and its password from the first ':' after the scheme.
    // A password may hold '/', '?' or '#' when typed raw, so nothing nearer is trusted: at
    // worst a port or a path is masked too.
    const auto scheme = text.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = text.rfind('@');
    const auto colon = text.find(':', start);
    if (at != std::string::npos && colon < at) text.replace(colon + 1, at - colon - 1, "****");
    // A password given as a parameter, in any case ("?password=", "&PASSWORD=").
    const std::string key = "password=";
    for (std::size_t from = text.find('?'); from != std::string::npos && from < text.size();) {
        const std::size_t item = from + 1;
        std::size_t next = text.find_first_of("&#", item);
        if (next == std::string::npos) next = text.size();
        std::string name = text.substr(item, std::min(key.size(), next - item));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == key) {
            text.replace(item + key.size(), next - item - key.size(), "****");
            next = item + key.size() + 4;
        }
        if (next >= text.size() || text[next] == '#') break;
        from = next;
    }
    return text;
}

LibraryLocationParse parseLibraryUrl(std::string_view url) {
    LibraryLocationParse out;
    if (url.empty()) {
        LibraryLocation l;
        l.sqlitePath = defaultLibraryFile();
        out.location = l;
        return out;
    }
    // Whatever is wrong with it, the text may hold a password: it is never shown as typed.
    const std::string text = maskedUrlText(url);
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
            if (c < '0' || c > '9' || value > 65535) return refuse("has a bad port");
            value = value * 10 + (c - '0');
        }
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
