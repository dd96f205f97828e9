// What the user reads when the record library's server cannot be reached: libpq's lines one
// sentence each, and a server asking for a password libpq's password file does not hold.

#include "library/LibraryLocation.h"
#include "library/RecordLibrary.h"
#include "library/SqlText.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(SqlErrorText, LibpqLinesBecomeOneSentenceEach) {
    const struct {
        const char* database;
        const char* shown;
    } cases[] = {
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?\n",
         "connection to server at \"db\" (10.0.0.5), port 5432 failed: Connection refused.\n"
         "Is the server running on that host and accepting TCP/IP connections?"},
        // One try an address: the question is asked once, after the last.
        {"connection to server at \"localhost\" (::1), port 1 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?\n"
         "connection to server at \"localhost\" (127.0.0.1), port 1 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?\n",
         "connection to server at \"localhost\" (::1), port 1 failed: Connection refused.\n"
         "connection to server at \"localhost\" (127.0.0.1), port 1 failed: Connection refused.\n"
         "Is the server running on that host and accepting TCP/IP connections?"},
        {"FATAL:  database \"lumo\" does not exist\n", "FATAL: database \"lumo\" does not exist"},
        {"database is locked", "database is locked"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sqlErrorText(QSqlError(QStringLiteral("Unable to connect"),
                                         QString::fromUtf8(c.database))),
                  c.shown);
    EXPECT_EQ(sqlErrorText(QSqlError(QStringLiteral("Driver not loaded"), QString())),
              "Driver not loaded");
}

TEST(UnreachableServerTest, ItsReasonReadsOneSentenceALine) {
    RecordLibrary library(*parseLibraryUrl("postgresql://lumo@127.0.0.1:1/lumo").location);
    ASSERT_FALSE(library.open());
    const std::string e = library.error();
    EXPECT_EQ(e.find('\t'), std::string::npos) << e;
    EXPECT_EQ(e.find("  "), std::string::npos) << e;
    EXPECT_NE(e.find("Connection refused.\nIs the server running"), std::string::npos) << e;
}

// A server that asks every client for its password (in the clear), as one whose pg_hba.conf
// says "password": libpq then looks in its password file and, finding nothing, gives up.
class PasswordServer {
  public:
    PasswordServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PasswordServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

  private:
    // Reads one message of the start-up phase (a length and its body); false at the end.
    static bool readPacket(int c) {
        std::array<unsigned char, 4> head{};
        if (::recv(c, head.data(), 4, MSG_WAITALL) != 4) return false;
        std::size_t left = (std::size_t{head[0]} << 24 | head[1] << 16 | head[2] << 8 | head[3]);
        if (left < 4) return false;
        left -= 4;
        char buf[512];
        while (left > 0) {
            const ssize_t n = ::recv(c, buf, std::min(left, sizeof buf), 0);
            if (n <= 0) return false;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // An SSL or GSS encryption request (8 bytes) is refused with "N"; the start-up
            // message that follows gets AuthenticationCleartextPassword.
            for (int i = 0; i < 3; ++i) {
                std::array<unsigned char, 8> peek{};
                if (::recv(c, peek.data(), 8, MSG_PEEK | MSG_WAITALL) != 8) break;
                const bool request = peek[3] == 8 && peek[4] == 0x04 && peek[5] == 0xd2;
                if (!readPacket(c)) break;
                if (request) {
                    ::send(c, "N", 1, MSG_NOSIGNAL);
                    continue;
                }
                const unsigned char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
                ::send(c, ask, sizeof ask, MSG_NOSIGNAL);
                break;
            }
            char rest[64];
            while (::recv(c, rest, sizeof rest, 0) > 0) {
            }
            ::close(c);
        }
    }
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(UnreachableServerTest, AMissingPasswordNamesThePasswordFileLine) {
    PasswordServer server;
    ASSERT_GT(server.port(), 0);
    test::TempDir dir;
    const std::string pass = dir.file("pgpass");
    test::EnvGuard file{"PGPASSFILE", pass.c_str()}, noPassword{"PGPASSWORD", nullptr};
    const std::string url =
        "postgresql://alice@127.0.0.1:" + std::to_string(server.port()) + "/lumo";
    const std::string line = "127.0.0.1:" + std::to_string(server.port()) + ":lumo:alice";
    auto errorWith = [&](const char* contents, fs::perms perms) {
        if (contents) {
            std::ofstream(pass) << contents;
            fs::permissions(pass, perms);
        }
        RecordLibrary library(*parseLibraryUrl(url).location);
        EXPECT_FALSE(library.open());
        return library.error();
    };
    const std::string noLine = pass + " has no line for " + line;
    // No file, and a file for another server (the common slip: "db" in the file, an address
    // in the URL).
    for (const char* contents :
         {static_cast<const char*>(nullptr), "db:5432:lumo:alice:secret\n"}) {
        const std::string e = errorWith(contents, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NE(e.find("no password supplied.\n" + noLine), std::string::npos) << e;
    }
    // libpq ignores a file others may read, whatever it holds.
    const std::string e =
        errorWith((line + ":secret\n").c_str(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    EXPECT_NE(e.find("no password supplied.\n" + pass +
                     " is ignored: others may read it (chmod "
                     "0600 " +
                     pass + ")"),
              std::string::npos)
        << e;
}

} // namespace
} // namespace lumo
