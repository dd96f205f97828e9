// lumo-cli library: add with its counts, find and history as JSON, limits, and a library that
// cannot be used; on the SQLite file of a temporary data folder and on the test server.

#include "core/TextEncoding.h"
#include "library/WaitingRecords.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>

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
    // The command line args on a library that refuses: the SQLite file of the data folder
    // damaged, or a server login of a role the server does not know.
    std::vector<std::string> refusingLibrary(std::vector<std::string> args) const {
        if (GetParam() == LibraryEngine::SQLite) {
            fs::create_directories(lib_->dir().path() / "data" / "lumo");
            std::ofstream(lib_->dir().file("data/lumo/library.sqlite")) << std::string(2048, 'x');
        } else {
            LibraryLocation stranger = lib_->location();
            stranger.user = "lumo_no_such_role";
            args.insert(args.end(), {"--library", stranger.name()});
        }
        return args;
    }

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

    // Another baseline: the 2017 record is then set against the 2021 one, a curve 25 % higher.
    const auto against =
        library({"history", "Voltran", "CT-1001", "--baseline", file("2021.tst-lumo"), "--json"});
    ASSERT_EQ(against.code, 0) << against.err;
    const json b = json::parse(against.out);
    EXPECT_EQ(b["records"][0]["baseline"], false);
    EXPECT_EQ(b["records"][1]["baseline"], true);
    EXPECT_EQ(b["records"][1]["tests"][0]["change"], nullptr);
    EXPECT_EQ(b["records"][0]["tests"][0]["change"]["against"], file("2021.tst-lumo"));
    EXPECT_NEAR(b["records"][0]["tests"][0]["change"]["voltsAtKneeCurrent"].get<double>(), 25.0,
                0.2);
    EXPECT_EQ(b["records"][0]["tests"][0]["flag"], "investigate");
    EXPECT_NE(library({"history", "Voltran", "CT-1001", "--baseline", file("2021.tst-lumo")})
                  .out.find("2021-05-14  " + file("2021.tst-lumo") + "  (baseline)\n"),
              std::string::npos);
    const auto notOfIt =
        library({"history", "Voltran", "CT-1001", "--baseline", file("bad.tst-lumo")});
    EXPECT_EQ(notOfIt.code, 1);
    EXPECT_EQ(notOfIt.err, "lumo-cli: The baseline " + file("bad.tst-lumo") +
                               " is not one of the CT's records in the library (add it first, "
                               "or name one the history lists)\n");

    // Limits kept with the library change the flag: 20 % is past half of 30 %, within 45 %.
    EXPECT_EQ(library({"limits", "--volts", "30"}).out, "volts 30 %, ratio 0.5 %\n");
    const json relaxed = json::parse(library({"history", "Voltran", "CT-1001", "--json"}).out);
    EXPECT_EQ(relaxed["records"][1]["tests"][0]["flag"], "watch");
    EXPECT_EQ(library({"limits", "--volts", "45"}).code, 0);
    EXPECT_EQ(json::parse(library({"history", "Voltran", "CT-1001", "--json"})
                              .out)["records"][1]["tests"][0]["flag"],
              nullptr);
    EXPECT_EQ(library({"limits", "--ratio", "-1"}).code, 2);

    // Another plate one character apart is possibly the same CT; one in another case and with
    // a dash more is the same CT.
    ASSERT_TRUE(test::writeRecord(file("typo.tst-lumo"), {.serial = "CT-1O01", .year = 0x19}));
    ASSERT_TRUE(test::writeRecord(file("case.tst-lumo"),
                                  {.manufacturer = "VOLTRAN", .serial = "CT-10-01", .year = 0x23}));
    ASSERT_EQ(library({"add", lib_->dir().file("records")}).code, 0);
    const auto similar = library({"history", "voltran", "ct1001"});
    ASSERT_EQ(similar.code, 0) << similar.err;
    EXPECT_NE(similar.out.find("2023-05-14  " + file("case.tst-lumo")), std::string::npos)
        << similar.out;
    EXPECT_NE(similar.out.find("\npossibly the same CT: Voltran CT-1O01 (1 record)\n"),
              std::string::npos)
        << similar.out;
    const json same = json::parse(library({"history", "Voltran", "CT-1001", "--json"}).out);
    EXPECT_EQ(same["records"].size(), 3u);
    EXPECT_EQ(same["possiblySame"], json::parse(R"([{"manufacturer": "Voltran",
        "serialnumber": "CT-1O01", "records": 1}])"));
    fs::remove(file("typo.tst-lumo"));
    fs::remove(file("case.tst-lumo"));

    const auto unknown = library({"history", "Voltran", "NOPE"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "lumo-cli: the library holds no record of manufacturer \"Voltran\", "
                           "serial number \"NOPE\"\n");

    fs::remove(file("2017.tst-lumo"));
    EXPECT_EQ(library({"prune"}).out, "forgot " + file("2017.tst-lumo") + "\nforgot " +
                                          file("case.tst-lumo") + "\nforgot " +
                                          file("typo.tst-lumo") + "\nforgotten 3\n");
    EXPECT_EQ(json::parse(library({"find", "--json"}).out).size(), 1u);
}

TEST_P(LibraryCliTest, AKneeTheCurveDoesNotReachIsNone) {
    ASSERT_TRUE(test::writeRecord(file("2017.tst-lumo"), {.year = 0x17}));
    ASSERT_TRUE(test::writeRecord(file("2025.tst-lumo"), {.year = 0x25, .points = 6}));
    ASSERT_EQ(library({"add", lib_->dir().file("records")}).code, 0);

    const auto text = library({"history", "Voltran", "CT-1001"});
    ASSERT_EQ(text.code, 0) << text.err;
    // Compared over the currents both sweeps reached instead of at a knee.
    EXPECT_NE(text.out.find("knee IEEE 30 none  change: volts +0.00 % over 0.0010-0.0037 A "
                            "(median of 6 currents), ratio +0.00 %\n"),
              std::string::npos)
        << text.out;
    const json h = json::parse(library({"history", "Voltran", "CT-1001", "--json"}).out);
    ASSERT_EQ(h["records"].size(), 2u);
    EXPECT_GT(h["records"][0]["tests"][0]["knee"]["volts"].get<double>(), 0);
    EXPECT_EQ(h["records"][1]["tests"][0]["knee"], nullptr);
}

// A path named on the command line that is not there is a mistake to tell, not an unreadable
// file to count: nothing is added and the status is bad input.
TEST_P(LibraryCliTest, ANamedPathThatDoesNotExistIsBadInput) {
    ASSERT_TRUE(test::writeRecord(file("a.tst-lumo"), {}));
    const std::string missing = file("nonexistent.tst-lumo");
    const auto added = library({"add", file("a.tst-lumo"), missing, "--json"});
    EXPECT_EQ(added.code, 2);
    EXPECT_EQ(added.out, "");
    EXPECT_EQ(added.err, "lumo-cli: " + missing + ": no such file or folder\n");
    EXPECT_EQ(json::parse(library({"find", "--json"}).out), json::array());
}

// A library that cannot be used counts what it left out as files: the damaged ones are among
// them, never counted as records.
TEST_P(LibraryCliTest, ALibraryThatRefusesCountsTheFilesNotAdded) {
    ASSERT_TRUE(test::writeRecord(file("a.tst-lumo"), {}));
    ASSERT_TRUE(test::writeRecord(file("b.tst-lumo"), {.serial = "CT-2"}));
    std::ofstream(file("bad.tst-lumo")) << "no record";
    std::vector<std::string> args =
        refusingLibrary({"library", "add", lib_->dir().file("records")});
    const auto added = run(args);
    EXPECT_EQ(added.code, 1);
    EXPECT_NE(added.err.find("lumo-cli: 3 files were not added\n"), std::string::npos) << added.err;
    args.push_back("--json");
    EXPECT_EQ(json::parse(run(args).out)["notAdded"], 3);
}

// What waits for the team library (the window's list) goes with the next add, oldest first,
// and leaves the list; a library on this PC has no such list.
TEST_P(LibraryCliTest, AddSendsWhatWaitsForTheTeamLibrary) {
    ASSERT_TRUE(test::writeRecord(file("waited.tst-lumo"), {.serial = "Q-1"}));
    ASSERT_TRUE(test::writeRecord(file("new.tst-lumo"), {.serial = "Q-2"}));
    const std::string list = lib_->dir().file("data/lumo/team-library-queue.txt");
    const std::string name =
        GetParam() == LibraryEngine::SQLite ? lib_->location().name() : lib_->url();
    ASSERT_TRUE(WaitingRecords(list, name).keep({file("waited.tst-lumo")}));
    const auto added = library({"add", file("new.tst-lumo")});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(added.out, "added 1, updated 0, unchanged 0, unreadable 0\n");
    const auto found = library({"find", "--serial", "Q-", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    if (GetParam() == LibraryEngine::SQLite) {
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(json::parse(found.out).size(), 1u);
        return;
    }
    EXPECT_EQ(added.err, "lumo-cli: 1 record that waited for the team library was sent\n");
    EXPECT_EQ(json::parse(found.out).size(), 2u);
    EXPECT_TRUE(WaitingRecords(list, name).list().empty());
    EXPECT_FALSE(fs::exists(list));
}

// The commands that write a record keep the library up to date as the window's saves do: an
// edited station is found under its new name only, an imported record at once. A library that
// cannot be used leaves the record written and says the library was not updated.
TEST_P(LibraryCliTest, CommandsThatWriteARecordUpdateTheLibrary) {
    const auto withLibrary = [&](std::vector<std::string> args) {
        if (!lib_->url().empty()) args.insert(args.end(), {"--library", lib_->url()});
        return run(args);
    };
    const auto found = [&](const std::string& station) {
        std::vector<std::string> paths;
        for (const json& r : json::parse(library({"find", "--station", station, "--json"}).out))
            paths.push_back(r["path"]);
        return paths;
    };
    using Paths = std::vector<std::string>;
    const std::string ct = file("ct.tst-lumo");
    ASSERT_TRUE(test::writeRecord(ct, {.station = "Riverside"}));
    ASSERT_EQ(library({"add", ct}).code, 0);

    const auto edited = withLibrary({"edit", ct, "station=Hilltop"});
    ASSERT_EQ(edited.code, 0) << edited.err;
    EXPECT_EQ(edited.err, "");
    EXPECT_EQ(found("hilltop"), Paths{ct});
    EXPECT_EQ(found("riverside"), Paths{});
    // A corrected copy is a record of its own; the file it came from stays as it is.
    const std::string copy = file("copy.tst-lumo");
    ASSERT_EQ(withLibrary({"edit", ct, "station=Lakeside", "-o", copy}).code, 0);
    EXPECT_EQ(found("lakeside"), Paths{copy});
    EXPECT_EQ(found("hilltop"), Paths{ct});

    const std::string imported = file("imported.tst-lumo");
    const auto made =
        withLibrary({"import-device-text", std::string(LUMO_SAMPLES_DIR) + "/three-taps.device.txt",
                     "-o", imported});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(found("substation 12"), Paths{imported});
    // What a team library took waits for nothing.
    const std::string list = lib_->dir().file("data/lumo/team-library-queue.txt");
    EXPECT_FALSE(fs::exists(list));

    const std::vector<std::string> args = refusingLibrary({"edit", ct, "station=Uptown"});
    const auto refused = run(args);
    EXPECT_EQ(refused.code, 0) << "the record is written";
    EXPECT_EQ(refused.err.rfind(
                  "lumo-cli: edit: the record library was not updated with " + ct + ": ", 0),
              0u)
        << refused.err;
    luTest record;
    ASSERT_TRUE(record.load(ct, RecordSettings{}));
    EXPECT_EQ(record.station, "Uptown");
    // A team library that refused gets the record with its next add.
    if (GetParam() == LibraryEngine::PostgreSQL) {
        EXPECT_EQ(WaitingRecords(list, args.back()).list(), Paths{ct});
    }
}

// A CT's records on a drive that is away stay in its history, shown as offline; prune keeps
// them and says so, and forgets them only with --missing-folders.
TEST_P(LibraryCliTest, ARecordOfAFolderAwayIsOfflineNotForgotten) {
    fs::create_directories(lib_->dir().path() / "records" / "stick");
    ASSERT_TRUE(test::writeRecord(file("2017.tst-lumo"), {.year = 0x17}));
    ASSERT_TRUE(test::writeRecord(file("stick/2021.tst-lumo"), {.year = 0x21}));
    ASSERT_EQ(library({"add", lib_->dir().file("records")}).code, 0);
    fs::remove_all(lib_->dir().path() / "records" / "stick");

    const auto kept = library({"prune"});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_EQ(kept.out, "forgotten 0\nkept 1 offline: its folder is not there (a drive away?); "
                        "--missing-folders forgets them\n");
    const auto history = library({"history", "Voltran", "CT-1001"});
    EXPECT_NE(history.out.find(file("stick/2021.tst-lumo") + "  (offline)\n"), std::string::npos)
        << history.out;
    const json h = json::parse(library({"history", "Voltran", "CT-1001", "--json"}).out);
    ASSERT_EQ(h["records"].size(), 2u);
    EXPECT_EQ(h["records"][0]["offline"], false);
    EXPECT_EQ(h["records"][1]["offline"], true);

    const json pruned = json::parse(library({"prune", "--missing-folders", "--json"}).out);
    EXPECT_EQ(pruned, json::parse(R"({"forgotten": 1, "files": [")" + file("stick/2021.tst-lumo") +
                                  R"("], "offline": 0})"));
    EXPECT_EQ(json::parse(library({"find", "--json"}).out).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryCliTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(test::engineName(info.param));
                         });

// A date that is not on the calendar is refused as one written wrongly is.
TEST(LibraryCliFaultTest, FindTakesOnlyDatesOfTheCalendar) {
    test::TempDir dir;
    test::EnvGuard data("XDG_DATA_HOME", dir.file("data").c_str());
    test::EnvGuard env("LUMO_LIBRARY", nullptr);
    for (const char* date : {"2019-02-30", "2021-02-29", "1900-02-29", "2019-04-31", "2021-13-01",
                             "2021-00-10", "2021-01-00", "2019-6-1", "xyz"}) {
        for (const char* option : {"--from", "--to"}) {
            const auto r = run({"library", "find", option, date});
            EXPECT_EQ(r.code, 2) << option << " " << date;
            EXPECT_NE(r.err.find(std::string(date) + " is not a date written YYYY-MM-DD"),
                      std::string::npos)
                << r.err;
        }
    }
    for (const char* date : {"2020-02-29", "2000-02-29", "2019-12-31", "2019-04-30"}) {
        const auto r = run({"library", "find", "--from", date, "--to", date});
        EXPECT_EQ(r.code, 0) << date << ": " << r.err;
    }
}

// The statement time-out is read in the "C" form under a decimal-comma locale too, from the
// option and from LUMO_LIBRARY_TIMEOUT: "1.5" is one and a half seconds, "1,5" is no number.
TEST(LibraryCliFaultTest, TheTimeoutReadsTheSameUnderADecimalCommaLocale) {
    test::TempDir dir;
    test::EnvGuard data("XDG_DATA_HOME", dir.file("data").c_str());
    test::EnvGuard env("LUMO_LIBRARY", nullptr);
    test::DecimalCommaLocale comma;
    if (!comma.available()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    const struct {
        const char* value;
        bool taken;
    } cases[] = {{"1.5", true},   {"0.1", true},   {"86400", true},    {"1,5", false},
                 {"0,5", false},  {"0.05", false}, {"86400.5", false}, {"", false},
                 {"1.5s", false}, {"nan", false}};
    for (const auto& c : cases) {
        auto r = run({"library", "find", "--timeout", c.value});
        EXPECT_EQ(r.code, c.taken ? 0 : 2) << "--timeout " << c.value << ": " << r.err;
        if (!c.taken)
            EXPECT_NE(r.err.find("--timeout"), std::string::npos) << c.value << ": " << r.err;
        test::EnvGuard timeout("LUMO_LIBRARY_TIMEOUT", c.value);
        r = run({"library", "find"});
        EXPECT_EQ(r.code, c.taken || !*c.value ? 0 : 2)
            << "LUMO_LIBRARY_TIMEOUT=" << c.value << ": " << r.err;
    }
}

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
    EXPECT_NE(added.err.find("1 file was not added"), std::string::npos) << added.err;
    EXPECT_EQ(fs::file_size(path), 2048u);

    // Every refusal quotes the URL as given, its password masked.
    struct Case {
        const char* url;
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"mysql://host/db", "is not a PostgreSQL URL", "mysql://host/db"},
        {"mysql://u:secret@host/db", "is not a PostgreSQL URL", "mysql://u:****@host/db"},
        {"postgresql://me:secret@host/db", "holds a password", "postgresql://me:****@host/db"},
        {"postgresql://u:secret@127.0.0.1:1/db", "holds a password",
         "postgresql://u:****@127.0.0.1:1/db"},
        {"postgresql://me:se/cret@host/db", "more than a database", "postgresql://me:****@host/db"},
        {"postgresql://me:secret@host", "names no database", "postgresql://me:****@host"},
        {"postgresql://me@host/db?password=secret&sslmode=require", "more than a database",
         "postgresql://me@host/db?password=****&sslmode=require"},
        {"postgresql://host", "names no database", "postgresql://host"},
        {"postgresql://host:99999/db", "has a bad port", "postgresql://host:99999/db"},
        {"postgresql://host:x:5432/db", "has a bad port", "postgresql://host:x:5432/db"},
        {"postgresql://::1/db", "has a bad port", "postgresql://::1/db"},
        // A key written encoded, in another case, or in the fragment hides nothing.
        {"postgresql://me@host/db?pass%77ord=secret", "more than a database",
         "postgresql://me@host/db?pass%77ord=****"},
        {"postgresql://me@host/db?sslmode=require&PassWord=secret", "more than a database",
         "postgresql://me@host/db?sslmode=require&PassWord=****"},
        {"postgresql://me@host/db#password=secret", "more than a database",
         "postgresql://me@host/db#password=****"},
        {"postgresql://me@host/db?a=1#x=2&token=secret", "more than a database",
         "postgresql://me@host/db?a=1#x=2&token=****"},
        {"postgresql://me%3Asecret@host/db", "holds a password", "postgresql://me%3A****@host/db"},
    };
    for (const Case& c : cases) {
        const auto r = run({"library", "find", "--library", c.url});
        EXPECT_EQ(r.code, 2) << c.url;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("The library URL \"") + c.shown + "\" "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("cret"), std::string::npos) << r.err;
    }
    // The environment names the library when --library is not given.
    test::EnvGuard url("LUMO_LIBRARY", "postgresql://me:secret@host/db");
    const auto fromEnv = run({"library", "find"});
    EXPECT_NE(fromEnv.err.find("holds a password"), std::string::npos);
    EXPECT_EQ(fromEnv.err.find("secret"), std::string::npos) << fromEnv.err;
}

// A file name holding a tab, a line break or an escape sequence stays on its one TSV line and
// never reaches the terminal as a command; a name that is not UTF-8 is shown by the file-name
// rule, never as raw bytes.
TEST(LibraryCliFaultTest, NamesPrintAsOneLineOfText) {
    test::TempDir dir;
    test::EnvGuard data("XDG_DATA_HOME", dir.file("data").c_str());
    test::EnvGuard env("LUMO_LIBRARY", nullptr);
    fs::create_directories(dir.path() / "r");
    ASSERT_TRUE(test::writeRecord(dir.file("r/a\tb\nc\x1b[31m.tst-lumo"), {}));
    ASSERT_TRUE(test::writeRecord(dir.file("r/Station M\xfchle.tst-lumo"), {.serial = "M"}));
    const auto added = run({"library", "add", "--verbose", dir.file("r")});
    EXPECT_EQ(added.out, "added 1, updated 0, unchanged 0, unreadable 1\n");
    EXPECT_EQ(added.err, "lumo-cli: " + dir.file("r/Station M\u00fchle.tst-lumo") +
                             ": its name is not UTF-8 text, which the library cannot keep (rename "
                             "it)\n");
    const auto found = run({"library", "find"});
    EXPECT_EQ(found.out, "2019-05-14\tVoltran\tCT-1001\tNorthfield Utility\t" +
                             dir.file("r/a\\tb\\nc\\x1B[31m.tst-lumo") + "\n");
}

// A manufacturer or serial number that is not UTF-8 is bad input for every command that
// takes one, told without its raw bytes.
TEST(LibraryCliFaultTest, AHeaderTextThatIsNotUtf8IsBadInput) {
    test::TempDir dir;
    test::EnvGuard data("XDG_DATA_HOME", dir.file("data").c_str());
    test::EnvGuard env("LUMO_LIBRARY", nullptr);
    const std::vector<std::vector<std::string>> commands = {
        {"library", "history", "Volt\xe9", "CT-1"},
        {"library", "history", "Voltran", "CT\xff"},
        {"library", "find", "--serial", "\xff1"},
        {"library", "find", "--manufacturer", "M\xfcller"},
        {"library", "find", "--company", "\xc3"},
        {"rating", "show", "Voltran", "CT\xff"},
    };
    for (const auto& args : commands) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 2) << args[1] << " " << args.back() << ": " << r.err;
        EXPECT_TRUE(isUtf8(r.err)) << r.err;
        EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
    }
}

// A server whose backend stops (SIGSTOP) while a command waits on it: the command ends at its
// statement deadline, names the server as not answering, and fails; nothing waits for ever.
TEST(LibraryStoppedServerTest, AStoppedBackendEndsTheCommandAtItsDeadline) {
    test::TestLibrary lib(LibraryEngine::PostgreSQL, test::TestServer::ForStopping);
    if (!lib.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
        GTEST_SKIP() << lib.skipReason();
    }
    const std::string a = lib.dir().file("a.tst-lumo"), b = lib.dir().file("b.tst-lumo");
    ASSERT_TRUE(test::writeRecord(a, {}));
    ASSERT_TRUE(test::writeRecord(b, {.serial = "CT-2"}));
    ASSERT_EQ(run({"library", "add", a, "--library", lib.url()}).code, 0);
    const std::string notAnswering = "lumo-cli: The record library server " +
                                     lib.location().name() +
                                     " is not answering: no answer within 1.5 s\n";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"find", "--serial", "CT"}, std::vector<std::string>{"add", b}}) {
        // The command's statement waits for a lock another session holds; its backend is
        // stopped while it waits, then the lock is let go.
        test::ServerSession holder(lib.location()), watcher(lib.location());
        ASSERT_TRUE(holder.exec("BEGIN"));
        ASSERT_TRUE(holder.exec("LOCK TABLE records IN ACCESS EXCLUSIVE MODE"));
        args.insert(args.begin(), "library");
        args.insert(args.end(), {"--library", lib.url(), "--timeout", "1.5"});
        auto command = std::async(std::launch::async, [args] { return run(args); });
        const long long backend = watcher.lockWaiter();
        ASSERT_GT(backend, 0) << args[1];
        ASSERT_EQ(::kill(static_cast<pid_t>(backend), SIGSTOP), 0);
        holder.exec("ROLLBACK");
        const bool ended = command.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        ::kill(static_cast<pid_t>(backend), SIGCONT);
        ASSERT_TRUE(ended) << args[1] << " still waits on the stopped server";
        const cli::CliRun r = command.get();
        EXPECT_EQ(r.code, 1) << args[1];
        EXPECT_EQ(r.err.substr(0, notAnswering.size()), notAnswering) << r.err;
    }
    // The server answers again: the next command goes through.
    EXPECT_EQ(run({"library", "add", b, "--library", lib.url()}).out,
              "added 1, updated 0, unchanged 0, unreadable 0\n");
}

} // namespace
} // namespace lumo
