// lumo-cli library: add with its counts, find and history as JSON, limits, and a library that
// cannot be used; on the SQLite file of a temporary data folder and on the test server.

#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using cli::run;
using nlohmann::json;

class LibraryCliTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
        // The SQLite library is the one of the data folder; a server is named by its URL.
        data_ = std::make_unique<test::EnvGuard>("XDG_DATA_HOME", lib_->dir().file("data").c_str());
        env_ = std::make_unique<test::EnvGuard>("LUMO_LIBRARY", nullptr);
        fs::create_directories(lib_->dir().path() / "records");
    }
    cli::CliRun library(std::vector<std::string> args) {
        args.insert(args.begin(), "library");
        if (!lib_->url().empty()) {
            args.push_back("--library");
            args.push_back(lib_->url());
        }
        return run(args);
    }
    std::string file(const std::string& name) const { return lib_->dir().file("records/" + name); }

    std::unique_ptr<test::TestLibrary> lib_;
    std::unique_ptr<test::EnvGuard> data_, env_;
};

TEST_P(LibraryCliTest, AddFindAndHistory) {
    ASSERT_TRUE(test::writeRecord(file("2017.tst-lumo"), {.year = 0x17}));
    ASSERT_TRUE(test::writeRecord(file("2021.tst-lumo"), {.year = 0x21, .voltsScale = 0.8}));
    std::ofstream(file("bad.tst-lumo")) << "no record";

    auto added = library({"add", "--verbose", lib_->dir().file("records")});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(added.out, "added 2, updated 0, unchanged 0, unreadable 1\n");
    EXPECT_EQ(added.err,
              "lumo-cli: " + file("bad.tst-lumo") + ": not a record file, or a damaged one\n");
    added = library({"add", "--json", lib_->dir().file("records")});
    EXPECT_EQ(json::parse(added.out),
              json::parse(R"({"added":0,"updated":0,"unchanged":2,"unreadable":1})"));
    EXPECT_EQ(added.err, ""); // only --verbose names the bad files
    if (GetParam() == LibraryEngine::SQLite) {
        EXPECT_TRUE(fs::exists(lib_->dir().file("data/lumo/library.sqlite")));
    }

    const auto found = library({"find", "--serial", "ct-10", "--from", "2020-01-01", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(json::parse(found.out), json::parse(R"([{"path": ")" + file("2021.tst-lumo") + R"(",
        "date": "2021-05-14", "company": "Northfield Utility", "station": "Riverside",
        "circuit": "Feeder 4", "manufacturer": "Voltran", "model": "C400",
        "serialnumber": "CT-1001", "numtests": 1}])"));
    const auto bad = library({"find", "--to", "2021-13-01"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("2021-13-01 is not a date written YYYY-MM-DD"), std::string::npos);

    const auto history = library({"history", "Voltran", "CT-1001", "--json"});
    ASSERT_EQ(history.code, 0) << history.err;
    const json h = json::parse(history.out);
    EXPECT_EQ(h["manufacturer"], "Voltran");
    ASSERT_EQ(h["records"].size(), 2u);
    const json& first = h["records"][0]["tests"][0];
    EXPECT_EQ(h["records"][0]["date"], "2017-05-14");
    EXPECT_EQ(first["tap"], "X2-X3");
    EXPECT_EQ(first["change"], nullptr);
    EXPECT_EQ(first["flag"], nullptr);
    EXPECT_EQ(first["knee"]["method"], "IEEE 30");
    EXPECT_NEAR(first["ratioError"].get<double>(), 0.0, 1e-9);
    const json& later = h["records"][1]["tests"][0];
    EXPECT_EQ(later["change"]["against"], file("2017.tst-lumo"));
    EXPECT_NEAR(later["change"]["voltsAtKneeCurrent"].get<double>(), -20.0, 0.1);
    EXPECT_NEAR(later["change"]["ratio"].get<double>(), 0.0, 1e-9);
    EXPECT_EQ(later["flag"], "investigate");

    // Limits kept with the library change the flag.
    EXPECT_EQ(library({"limits", "--volts", "30"}).out, "volts 30 %, ratio 0.5 %\n");
    const json relaxed = json::parse(library({"history", "Voltran", "CT-1001", "--json"}).out);
    EXPECT_EQ(relaxed["records"][1]["tests"][0]["flag"], nullptr);
    EXPECT_EQ(library({"limits", "--ratio", "-1"}).code, 2);

    const auto unknown = library({"history", "Voltran", "NOPE"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "lumo-cli: the library holds no record of manufacturer \"Voltran\", "
                           "serial number \"NOPE\"\n");

    fs::remove(file("2017.tst-lumo"));
    EXPECT_EQ(library({"prune"}).out, "forgotten 1\n");
    EXPECT_EQ(json::parse(library({"find", "--json"}).out).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryCliTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(test::engineName(info.param));
                         });

TEST(LibraryCliFaultTest, ALibraryThatCannotBeUsedIsNamedAndLeftAlone) {
    test::TempDir dir;
    test::EnvGuard data("XDG_DATA_HOME", dir.file("data").c_str());
    test::EnvGuard env("LUMO_LIBRARY", nullptr);
    fs::create_directories(dir.path() / "data" / "lumo");
    const std::string path = dir.file("data/lumo/library.sqlite");
    std::ofstream(path) << std::string(2048, 'x');
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), {}));

    const auto added = run({"library", "add", dir.file("a.tst-lumo")});
    EXPECT_EQ(added.code, 1);
    EXPECT_EQ(added.out, "added 0, updated 0, unchanged 0, unreadable 0\n");
    EXPECT_NE(added.err.find("lumo-cli: The record library " + path +
                             " cannot be used: file is not a database"),
              std::string::npos)
        << added.err;
    EXPECT_NE(added.err.find("1 records were not added"), std::string::npos) << added.err;
    EXPECT_EQ(fs::file_size(path), 2048u);

    struct Case {
        const char* url;
        const char* message;
    };
    const Case cases[] = {
        {"mysql://host/db", "is not a PostgreSQL URL"},
        {"postgresql://me:secret@host/db", "holds a password"},
        {"postgresql://host", "names no database"},
        {"postgresql://host:99999/db", "has a bad port"},
    };
    for (const Case& c : cases) {
        const auto r = run({"library", "find", "--library", c.url});
        EXPECT_EQ(r.code, 2) << c.url;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The environment names the library when --library is not given.
    test::EnvGuard url("LUMO_LIBRARY", "postgresql://me:secret@host/db");
    EXPECT_NE(run({"library", "find"}).err.find("holds a password"), std::string::npos);
}

} // namespace
} // namespace lumo
