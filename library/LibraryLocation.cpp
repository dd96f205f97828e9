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

namespace {

// Percent-decoding of a URL part, lower-cased; a bad escape is kept as written.
std::string decodedLower(std::string_view part) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '%' && i + 2 < part.size() && hex(part[i + 1]) >= 0 && hex(part[i + 2]) >= 0) {
            c = static_cast<char>(hex(part[i + 1]) * 16 + hex(part[i + 2]));
            i += 2;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Whether a parameter's name, decoded, looks like one that carries a secret.
bool secretName(std::string_view name) {
    const std::string n = decodedLower(name);
    for (const char* word : {"pass", "pwd", "secret", "token", "key", "auth", "cred"})
        if (n.find(word) != std::string::npos) return true;
    return false;
}

// Where a user part "user:password" (the colon possibly written %3A) puts its password.
std::size_t passwordStart(std::string_view user) {
    for (std::size_t i = 0; i < user.size(); ++i) {
        if (user[i] == ':') return i + 1;
        if (user[i] == '%' && i + 2 < user.size() && user[i + 1] == '3' &&
            (user[i + 2] == 'a' || user[i + 2] == 'A'))
            return i + 3;
    }
    return std::string_view::npos;
}

} // namespace

std::string maskedUrlText(std::string_view url) {
    std::string text(url);
    // The user part runs to the last '@' and its password from the first ':' after the scheme.
    // A password may hold '/', '?' or '#' when typed raw, so nothing nearer is trusted: at
    // worst a port or a path is masked too.
    const auto scheme = text.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = text.rfind('@');
    if (at != std::string::npos && at > start) {
        const std::size_t colon = passwordStart(std::string_view(text).substr(start, at - start));
        if (colon != std::string_view::npos)
            text.replace(start + colon, at - start - colon, "****");
    }
    // Parameters (after '?') and a fragment (after '#'), "name=value" items apart by '&' or
    // ';': a value whose name looks secret ("password", "pass%77ord", "sslpassword", a
    // token or a key) is masked, whatever its case or encoding.
    const std::size_t first = text.find_first_of("?#", start);
    std::size_t item = first == std::string::npos ? text.size() : first + 1;
    while (item < text.size()) {
        const std::size_t end = std::min(text.find_first_of("&;#?", item), text.size());
        const std::size_t equals = text.find('=', item);
        if (equals < end && secretName(std::string_view(text).substr(item, equals - item))) {
            text.replace(equals + 1, end - equals - 1, "****");
            item = equals + 1 + 4 + 1;
        } else {
            item = end + 1;
        }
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
        if (passwordStart(user) != std::string_view::npos)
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
    // A colon left in a server name that is not a bracketed address is a port gone wrong
    // ("host:x:5432", "::1"): no server has that name.
    if (authority.find(']') == std::string_view::npos &&
        authority.find(':') != std::string_view::npos)
        return refuse("has a bad port");
    if (authority.empty()) return refuse("names no server");
    l.host = std::string(authority);
    out.location = l;
    return out;
}

} // namespace lumo
