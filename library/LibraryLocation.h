#pragma once
// Where the record library lives: the SQLite file on this PC, or a shared PostgreSQL
// server named by a URL "postgresql://user@host[:port]/database". A URL never carries a
// password: libpq's password file (~/.pgpass, or PGPASSFILE) or service file supplies it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

enum class LibraryEngine { SQLite, PostgreSQL };

inline constexpr std::chrono::milliseconds kDefaultStatementTimeout{30000};

struct LibraryLocation {
    LibraryEngine engine = LibraryEngine::SQLite;
    std::string sqlitePath; // SQLite: the library file

    // PostgreSQL: the server and database.
    std::string user;
    std::string host;
    int port = 5432;
    std::string database;
    // How long one statement may wait for the server's answer before the server is told as
    // not answering (the connection itself has its own time-out of 10 s).
    std::chrono::milliseconds statementTimeout = kDefaultStatementTimeout;

    // How messages name the library: the file's path, or the URL (never a password).
    std::string name() const;
};

// $XDG_DATA_HOME/lumo/library.sqlite, or ~/.local/share/lumo/library.sqlite when
// XDG_DATA_HOME is unset, empty or relative. Empty when HOME is unset too.
std::string defaultLibraryFile();

// The location a library URL names. An empty text is the SQLite file (defaultLibraryFile).
// A text that is not a PostgreSQL URL of the form above, or one with a password, is refused
// with a message naming the text, its password masked.
struct LibraryLocationParse {
    std::optional<LibraryLocation> location;
    std::string error;
};
LibraryLocationParse parseLibraryUrl(std::string_view url);

// The URL text as a message may quote it: the password of its user part ("user:password@host",
// the colon perhaps written %3A) and the value of every parameter or fragment item whose name
// looks secret ("?password=", "?pass%77ord=", "#sslpassword=", a token or a key) read ****.
std::string maskedUrlText(std::string_view url);

} // namespace lumo
