// lumo-cli library due, the test interval of rating set and library limits, and the CSV of
// library due and history; on the SQLite file of a temporary data folder and on the test
// server.

#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using cli::run;
using nlohmann::json;

// Each test runs once on SQLite and once on PostgreSQL. SetUp() creates the engine's library and
// points the data and config folders into its temporary folder. cli() then names the library by
// its URL or, when it has none, leaves the command to use the default library in that data folder.
class DueCliTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        // A library that is not ready skips the test, unless LUMO_TEST_PG_URL is set: a server was
        // then asked for, and a skip would hide that it was not tested. Both macros return from
        // SetUp(), and the test body does not run.
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
        data_ = std::make_unique<test::EnvGuard>("XDG_DATA_HOME", lib_->dir().file("data").c_str());
        config_ =
            std::make_unique<test::EnvGuard>("XDG_CONFIG_HOME", lib_->dir().file("config").c_str());
        env_ = std::make_unique<test::EnvGuard>("LUMO_LIBRARY", nullptr);
    }
    // args with the library of the test.
    cli::CliRun cli(std::vector<std::string> args) {
        if (!lib_->url().empty()) args.insert(args.end(), {"--library", lib_->url()});
        return run(args);
    }
    std::string file(const std::string& name) const { return lib_->dir().file(name); }
    std::unique_ptr<test::TestLibrary> lib_;
    // Declared after lib_, so the guards are destroyed first, before the library whose folder
    // their variables point into.
    std::unique_ptr<test::EnvGuard> data_, config_, env_;
};

TEST_P(DueCliTest, ListsTheCtsDueByADayAsTextCsvAndJson) {
    ASSERT_TRUE(test::writeRecord(file("a.tst-lumo"),
                                  {.serial = "CT-1", .month = 0x01, .day = 0x05, .year = 0x21}));
    // Date fields carry their decimal digits as hex digits: day 0x31 and year 0x24 come back as
    // 2024-01-31.
    ASSERT_TRUE(test::writeRecord(
        file("b.tst-lumo"),
        {.serial = "CT-2", .station = "Hilltop, North", .month = 0x01, .day = 0x31, .year = 0x24}));
    ASSERT_EQ(cli({"library", "add", file("a.tst-lumo"), file("b.tst-lumo")}).code, 0);

    // The interval reads as months or years, nothing else.
    const auto bad = cli({"rating", "set", "Voltran", "CT-1", "class=C400", "interval=6x"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "lumo-cli: \"interval=6x\": \"6x\" is not a test interval: expected a whole "
                       "number of months or years, such as 18m or 6y\n");
    ASSERT_EQ(cli({"rating", "set", "Voltran", "CT-1", "class=C400", "interval=6y"}).code, 0);
    EXPECT_EQ(cli({"rating", "show", "Voltran", "CT-1"}).out, "class=C400\ninterval=6y\n");

    // CT-2 has no interval: left out, and said once.
    auto r = cli({"library", "due", "--before", "2027-01-05"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The day given with --before counts: 2021-01-05 plus six years is 2027-01-05, so CT-1 is
    // listed for that day and gone for the day before. Notes go to the error stream, which leaves
    // the output empty when nothing is due.
    EXPECT_EQ(r.out.substr(0, r.out.find('\t')), "due 2027-01-05");
    EXPECT_NE(r.out.find("\tlast tested 2021-01-05 (6y)\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("CT-2"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("lumo-cli: 1 CT has no test interval"), std::string::npos) << r.err;
    r = cli({"library", "due", "--before", "2027-01-04"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no CT is due for a test by 2027-01-04"), std::string::npos) << r.err;

    // A default for the library; the other limits stay as they were.
    EXPECT_EQ(cli({"library", "limits", "--interval", "12m"}).out,
              "volts 10 %, ratio 0.5 %, test interval 1y\n");
    // A refused interval changes nothing: the next command still shows 1y, the form in which 12m
    // is printed.
    EXPECT_EQ(cli({"library", "limits", "--interval", "2w"}).code, 2);
    EXPECT_EQ(cli({"library", "limits", "--volts", "30"}).out,
              "volts 30 %, ratio 0.5 %, test interval 1y\n");
    EXPECT_EQ(json::parse(cli({"library", "limits", "--json"}).out)["interval"], "1y");

    r = cli({"library", "due", "--before", "2027-01-05", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The earliest due date comes first, though CT-1 was added first. CT-2 takes the library's
    // year, 2024-01-31 to 2025-01-31, while CT-1's own 6y wins over it. The comma in the station
    // forces quotes. CT-1's verdict is read from assess, so the check fails if the two commands
    // disagree.
    EXPECT_EQ(r.out,
              "manufacturer,serialnumber,model,company,station,circuit,lasttest,interval,"
              "intervalfrom,dueon,verdict,path\r\n"
              "Voltran,CT-2,C400,Northfield Utility,\"Hilltop, North\",Feeder 4,2024-01-31,1y,"
              "library,2025-01-31,no rating," +
                  file("b.tst-lumo") +
                  "\r\n"
                  "Voltran,CT-1,C400,Northfield Utility,Riverside,Feeder 4,2021-01-05,6y,rating,"
                  "2027-01-05," +
                  json::parse(cli({"assess", file("a.tst-lumo"), "--json"}).out)["overall"]
                      .get<std::string>() +
                  "," + file("a.tst-lumo") + "\r\n");
    EXPECT_EQ(r.err, "");

    // --station matches part of the name without regard to case: hill finds Hilltop, North.
    const json j = json::parse(
        cli({"library", "due", "--before", "2027-01-05", "--station", "hill", "--json"}).out);
    ASSERT_EQ(j["due"].size(), 1u) << j.dump();
    EXPECT_EQ(j["due"][0]["serialnumber"], "CT-2");
    EXPECT_EQ(j["due"][0]["intervalFrom"], "library");
    EXPECT_EQ(j["by"], "2027-01-05");

    EXPECT_EQ(cli({"library", "due", "--before", "2027-02-30"}).code, 2);
    EXPECT_EQ(cli({"library", "due", "--csv", "--json"}).code, 2);
    EXPECT_EQ(cli({"library", "limits", "--interval", "none"}).out, "volts 30 %, ratio 0.5 %\n");
}

TEST_P(DueCliTest, HistoryAsCsvHasALineATest) {
    // Neither record sets a serial number, so both belong to CT-1001, with 2019 as the baseline.
    // Volts scaled by 0.75 in 2021 give the change of -25.0 expected below.
    ASSERT_TRUE(test::writeRecord(file("2019.tst-lumo"), {.circuit = "Bay \"4\"", .year = 0x19}));
    ASSERT_TRUE(test::writeRecord(file("2021.tst-lumo"), {.year = 0x21, .voltsScale = 0.75}));
    ASSERT_EQ(cli({"library", "add", file("2019.tst-lumo"), file("2021.tst-lumo")}).code, 0);
    const auto r = cli({"library", "history", "Voltran", "CT-1001", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    // Text after the last line end would not be counted. The three lines are the header and one
    // for each test.
    for (std::size_t at = 0, end; (end = r.out.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "date,path,baseline,test,tap,ratio,ratioerror,phase,kneemethod,kneevolts,"
                        "kneeamps,voltschange,ratiochange,flag");
    EXPECT_EQ(lines[1].rfind("2019-05-14," + file("2019.tst-lumo") + ",yes,1,X2-X3,120.0000,", 0),
              0u)
        << lines[1];
    // The sunken curve's change and its flag, as the text form gives them.
    EXPECT_EQ(lines[2].rfind("2021-05-14," + file("2021.tst-lumo") + ",,1,X2-X3,", 0), 0u)
        << lines[2];
    EXPECT_NE(lines[2].find(",-25.0"), std::string::npos) << lines[2];
    // Steps back five characters from the last comma, the width of +0.00, to check the ratio
    // change and the flag together.
    EXPECT_EQ(lines[2].substr(lines[2].rfind(',') - 5), "+0.00,investigate") << lines[2];
    EXPECT_EQ(cli({"library", "history", "Voltran", "CT-1001", "--csv", "--json"}).code, 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, DueCliTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace lumo
