// lumo-cli rating set|show|clear and assess, with the record library that keeps the ratings
// (and this PC's older ratings file) in a temporary data folder. The sample records are one CT
// (Acme Transformer, SN 48213-7) measured on three taps, 600/5, 400/5 and 300/5; its excitation
// curve reaches 525 V, and on the full winding the tangent at 45 deg lies at 186 V (the record's
// own IEEE 45 Deg rule gives 183 V).
#include "tests/support/CliRun.h"
#include "tools/lumo-cli/Cli.h"

#include "tests/library/TestLibraries.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kFeeder = std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo";
// The same CT and measurements, its tests without tap names.
const std::string kThreeTaps = std::string(LUMO_SAMPLES_DIR) + "/three-taps.tst-lumo";
const char* const kMaker = "Acme Transformer";
const char* const kSerial = "SN 48213-7";

class RatingCli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old;
        setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved)
            setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // This PC's ratings file of before, taken into the library once.
    fs::path ratingsFile() const { return dir.path() / "lumo" / "ct-ratings.json"; }
    fs::path library() const { return dir.path() / "lumo" / "library.sqlite"; }

    // Keeps the sample CT's winding resistance per tap (ohms) with the class given.
    void keepSampleRating(const std::string& cls) {
        const CliRun r = run({"rating", "set", kMaker, kSerial, "class=" + cls, "rct.X1-X5=0.30",
                              "rct.X2-X5=0.20", "rct.X3-X5=0.15"});
        ASSERT_EQ(r.code, 0) << r.err;
    }

    test::TempDir dir;
    std::optional<std::string> saved;
};

// The key is the record's text, kept in the device's code page: given in UTF-8 on the command
// line, kept in UTF-8 in the library, it finds the record that holds its bytes. A key no
// record can hold is refused.
TEST_F(RatingCli, AKeyWithAccentsFindsItsRecord) {
    const fs::path record = dir.path() / "accents.tst-lumo";
    fs::copy_file(kFeeder, record);
    const std::string maker = "Soci\xC3\xA9t\xC3\xA9 \xC3\x89lectrique";
    CliRun r = run({"edit", record.string(), "manufacturer=" + maker});
    ASSERT_EQ(r.code, 0) << r.err;
    r = run({"rating", "set", maker, kSerial, "class=C400"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = run({"rating", "show", maker, kSerial});
    EXPECT_EQ(r.out, "class=C400\n");
    EXPECT_NE(r.err.find("the rating of manufacturer \"" + maker + "\", serial number \"" +
                         kSerial + "\" was set "),
              std::string::npos)
        << r.err;
    r = run({"assess", record.string()});
    EXPECT_NE(r.out.find("CT class: C400"), std::string::npos) << r.out << r.err;

    r = run({"rating", "set", "Maker \xE2\x9C\x93", kSerial, "class=C400"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lumo-cli: the manufacturer \"Maker \xE2\x9C\x93\" has a character the device "
                     "cannot store: \"\xE2\x9C\x93\"\n");
}

TEST_F(RatingCli, SetShowAndClearKeepTheRatingByManufacturerAndSerial) {
    CliRun r = run({"rating", "set", kMaker, kSerial, "class=5P20 15VA", "fulltap=X1-X5",
                    "rct.X1-X5=0.123456789", "kneetol=12"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string shown = "class=5P20 15VA\nfulltap=X1-X5\nrct.X1-X5=0.123456789\nkneetol=12\n";
    EXPECT_EQ(r.out, shown);
    EXPECT_TRUE(fs::exists(library()));
    EXPECT_FALSE(fs::exists(ratingsFile()));
    {
        // The device pads its header fields: the padded names find the same CT. Numbers are
        // written whole and in the "C" form whatever the locale.
        test::DecimalCommaLocale comma;
        r = run({"rating", "show", "Acme Transformer  ", " SN 48213-7"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, shown);
    }
    // Settings not given keep their value; an empty value unsets one.
    r = run({"rating", "set", kMaker, kSerial, "kneetol=", "ratiotol=0.5", "class=C400"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "class=C400\nfulltap=X1-X5\nrct.X1-X5=0.123456789\nratiotol=0.5\n");
    EXPECT_EQ(run({"rating", "show", kMaker, kSerial}).out, r.out);

    EXPECT_EQ(run({"rating", "clear", kMaker, kSerial}).code, 0);
    r = run({"rating", "show", kMaker, kSerial});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("no CT rating is kept for manufacturer \"Acme Transformer\", serial "
                         "number \"SN 48213-7\""),
              std::string::npos)
        << r.err;
    r = run({"rating", "clear", kMaker, kSerial});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("No CT rating is kept"), std::string::npos) << r.err;
}

TEST_F(RatingCli, ABadSettingExitsTwoNamingItAndLeavesTheLibraryByteForByte) {
    ASSERT_EQ(run({"rating", "set", "M", "S1", "class=C400", "rct.X1-X5=0.3"}).code, 0);
    const struct {
        Args args;
        std::string says;
    } cases[] = {
        {{"rating", "set", "M", "S1", "bogus=1"}, "\"bogus=1\": unknown setting"},
        {{"rating", "set", "M", "S1", "kneetol=5", "ratio=1"}, "\"ratio=1\": unknown setting"},
        {{"rating", "set", "M", "S1", "class"}, "\"class\": expected key=value"},
        {{"rating", "set", "M", "S1", "class=C4x0"}, "CT class \"C4x0\""},
        {{"rating", "set", "M", "S1", "class="}, "no class given"},
        {{"rating", "set", "M", "S1", "rct.X1-X9=1"}, "X1-X9"},
        {{"rating", "set", "M", "S1", "rct.X1-X5=0,3"}, "\"rct.X1-X5=0,3\""},
        {{"rating", "set", "M", "S1", "ratiotol=-1"}, "\"ratiotol=-1\""},
        {{"rating", "set", "M", "S2", "fulltap=X1-X5"}, "a new one needs its class"},
        {{"rating", "set", "M", " ", "class=C400"}, "the serial number is blank"},
        {{"rating", "show", "M", ""}, "the serial number is blank"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(run({"rating", "show", "M", "S1"}).out, "class=C400\nrct.X1-X5=0.3\n");
}

// The ratings this PC kept in its own file go into the library at its first use, and the
// file stays as it was: a rating cleared in the library later does not come back from it.
TEST_F(RatingCli, ThePcsRatingsFileIsTakenInOnceAndLeftInPlace) {
    fs::create_directories(ratingsFile().parent_path());
    const std::string file = R"({"version": 1, "ratings": [
        {"manufacturer": "Acme Transformer", "serial": "SN 48213-7", "class": "C400",
         "rct": {"X1-X5": 0.3, "X2-X5": 0.2, "X3-X5": 0.15}},
        {"manufacturer": "Acme", "serial": "A2", "class": "T200"}]})";
    std::ofstream(ratingsFile(), std::ios::binary) << file;
    CliRun r = run({"assess", kFeeder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("CT class: C400"), std::string::npos) << r.out;
    EXPECT_EQ(run({"rating", "show", "ACME", "a-2"}).out, "class=T200\n");
    ASSERT_EQ(run({"rating", "clear", "Acme", "A2"}).code, 0);
    EXPECT_EQ(run({"rating", "show", "Acme", "A2"}).code, 1);
    EXPECT_EQ(readBytes(ratingsFile()), file);
}

// A damaged ratings file is named at every command and never written; the library's ratings
// still serve.
TEST_F(RatingCli, ADamagedRatingsFileIsNamedAndNeverWrittenOver) {
    fs::create_directories(ratingsFile().parent_path());
    const std::string damaged = "{\"version\": 1, \"ratings\": [";
    std::ofstream(ratingsFile(), std::ios::binary) << damaged;
    for (const Args& args :
         {Args{"rating", "set", kMaker, kSerial, "class=C400"},
          Args{"rating", "show", kMaker, kSerial}, Args{"rating", "clear", kMaker, kSerial}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 0) << args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(ratingsFile().string() + " is damaged"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Its ratings were not taken into the record library."),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(readBytes(ratingsFile()), damaged);
}

// A library that cannot be used fails the command naming it; a class given for the run is
// used alone.
TEST_F(RatingCli, ALibraryThatCannotBeUsedIsNamed) {
    fs::create_directories(library());
    for (const Args& args : {Args{"rating", "set", kMaker, kSerial, "class=C400"},
                             Args{"rating", "show", kMaker, kSerial},
                             Args{"rating", "clear", kMaker, kSerial}, Args{"assess", kFeeder}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 1) << args[1];
        EXPECT_NE(r.err.find(library().string() + " cannot be used"), std::string::npos) << r.err;
    }
    const CliRun r = run({"assess", kFeeder, "--class", "C400"});
    EXPECT_EQ(r.code, 6) << r.err; // no Rct without the library
    EXPECT_NE(r.err.find("The class C400 is used alone"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Overall Assessment: INCOMPLETE"), std::string::npos) << r.out;
    EXPECT_EQ(
        run({"rating", "set", kMaker, kSerial, "--library", "mysql://x/y", "class=C400"}).code, 2);
}

// Two PCs on one server: a rating set on one assesses the record on the other, and the
// other's change is the one that counts from then on.
TEST(RatingCliServer, ARatingSetOnOnePcAssessesTheRecordOnAnother) {
    test::TestLibrary server(LibraryEngine::PostgreSQL);
    if (!server.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << server.skipReason();
        GTEST_SKIP() << server.skipReason();
    }
    test::TempDir one, two;
    const std::string url = server.url();
    {
        test::EnvGuard data("XDG_DATA_HOME", one.path().c_str());
        const CliRun r = run({"rating", "set", "--library", url, "ACME transformer", "SN-48213 7",
                              "class=C400", "rct.X1-X5=0.30", "rct.X2-X5=0.20", "rct.X3-X5=0.15"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    test::EnvGuard data("XDG_DATA_HOME", two.path().c_str());
    CliRun r = run({"assess", "--library", url, kFeeder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("CT class: C400"), std::string::npos) << r.out;
    // The report's pages come from the same rating: its assessment page is there.
    r = run({"pages", "--library", url, kFeeder});
    EXPECT_NE(r.out.find(" assessment\n"), std::string::npos) << r.out << r.err;
    ASSERT_EQ(run({"rating", "set", "--library", url, kMaker, kSerial, "class=C800"}).code, 0);
    r = run({"rating", "show", "--library", url, kMaker, kSerial});
    EXPECT_EQ(r.out, "class=C800\nrct.X1-X5=0.3\nrct.X2-X5=0.2\nrct.X3-X5=0.15\n");
    EXPECT_NE(r.err.find("\"ACME transformer\", serial number \"SN-48213 7\" was set "),
              std::string::npos)
        << r.err;
}

// The report's pages follow the library's rating, not what this PC's file still holds.
TEST_F(RatingCli, ThePagesOfTheReportFollowTheLibrarysRating) {
    const auto assessmentPage = [] {
        const CliRun r = run({"pages", kFeeder});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out.find(" assessment\n") != std::string::npos;
    };
    EXPECT_FALSE(assessmentPage());
    keepSampleRating("C400");
    EXPECT_TRUE(assessmentPage());
    ASSERT_EQ(run({"rating", "clear", kMaker, kSerial}).code, 0);
    EXPECT_FALSE(assessmentPage());
}

TEST_F(RatingCli, TwoRecordsOfTheSameCtFindTheSameRating) {
    keepSampleRating("C400");
    for (const std::string& record : {kFeeder, kThreeTaps}) {
        const CliRun r = run({"assess", "--json", record});
        ASSERT_TRUE(r.code == 0 || r.code == 6) << record << ": " << r.err;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["class"], "C400") << record;
        ASSERT_EQ(j["taps"].size(), 3u) << record;
        // The second test is 400/5 against the full winding's 600/5 in both records.
        for (const json& check : j["taps"][1]["checks"])
            if (check["check"] == "class") {
                EXPECT_DOUBLE_EQ(check["V"].get<double>(), 400.0 * 400 / 600) << record;
            }
    }
    // The rating's Rct is kept by tap name, which only the first record carries: the second
    // reads with Rct unknown and so cannot pass, and says why and what to do.
    EXPECT_EQ(run({"assess", kFeeder}).code, 0);
    const CliRun second = run({"assess", kThreeTaps});
    EXPECT_EQ(second.code, 6);
    EXPECT_NE(second.out.find("test 1 class: test 1 has no tap name, so the rating's Rct per tap "
                              "cannot apply: name the taps in Edit Test (or `lumo-cli edit FILE "
                              "tap.1=X1-X5`)"),
              std::string::npos)
        << second.out;
}

// The class check of one test in the JSON of assess.
const json& classCheck(const json& j, std::size_t test, const std::string& name = "class") {
    for (const json& check : j["taps"][test]["checks"])
        if (check["check"] == name) return check;
    static const json none;
    ADD_FAILURE() << "no " << name << " check in test " << test + 1;
    return none;
}

TEST_F(RatingCli, AssessGivesTheVerdictAsExitStatusAndEveryNumberAsJson) {
    // The library holds C200 and the Rct of every tap; --class replaces the class only.
    keepSampleRating("C200");
    const struct {
        std::optional<std::string> cls;
        int code;
        std::string overall;
    } cases[] = {
        {std::nullopt, 0, "OK"},
        // Full winding: E = 400 + 20 x 5 x 0.30 = 430 V; Ie(430 V) lies between the points
        // (423.4 V, 0.1234 A) and (436.4 V, 0.1612 A): log-log, 0.1415 A <= 10 A.
        {"C400", 0, "OK"},
        // The same voltage as a K class asks for a knee of 0.7 x 400 = 280 V: 186 V fails.
        {"K400", 5, "NOT OK"},
        // E = 800 + 30 = 830 V is beyond the curve's 525 V: no value, nothing decided.
        {"C800", 6, "INCOMPLETE"},
    };
    for (const auto& c : cases) {
        Args args = {"assess", kFeeder};
        if (c.cls) args.insert(args.end(), {"--class", *c.cls});
        const CliRun text = run(args);
        EXPECT_EQ(text.code, c.code) << text.err;
        EXPECT_NE(text.out.find("Overall Assessment: " + c.overall + "\n"), std::string::npos)
            << text.out;

        args.push_back("--json");
        const CliRun r = run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["overall"], c.overall);
        EXPECT_EQ(j["class"], c.cls.value_or("C200"));
        ASSERT_EQ(j["taps"].size(), 3u);
        EXPECT_EQ(j["taps"][0]["test"], 1);
        EXPECT_EQ(j["taps"][2]["tap"], "X3-X5");
        const json& polarity = j["taps"][0]["checks"][0];
        EXPECT_EQ(polarity["check"], "polarity");
        EXPECT_EQ(polarity["result"], "PASS");
        EXPECT_EQ(polarity["reason"], "in phase");
        EXPECT_EQ(j["taps"][0]["checks"][1]["Kn"], 120.0);
    }

    const json c400 = json::parse(run({"assess", "--json", "--class", "C400", kFeeder}).out);
    const json& full = classCheck(c400, 0);
    EXPECT_EQ(full["result"], "PASS");
    EXPECT_EQ(full["Rct"], 0.30);
    EXPECT_DOUBLE_EQ(full["V"].get<double>(), 400);
    EXPECT_DOUBLE_EQ(full["E"].get<double>(), 430);
    EXPECT_NEAR(full["Ie"].get<double>(), 0.1415, 0.0005);
    EXPECT_DOUBLE_EQ(full["limit"].get<double>(), 10);
    // X3-X5, 300/5: V = 400 x 300/600 = 200 V; E = 200 + 100 x 0.15 = 215 V.
    EXPECT_DOUBLE_EQ(classCheck(c400, 2)["E"].get<double>(), 215);

    const json k400 = json::parse(run({"assess", "--json", "--class", "K400", kFeeder}).out);
    const json& knee = classCheck(k400, 0, "knee-class");
    EXPECT_EQ(knee["result"], "FAIL");
    EXPECT_NEAR(knee["Vk45"].get<double>(), 187.5, 0.05);
    EXPECT_NEAR(knee["recordVk45"].get<double>(), 183.1, 0.05);
    EXPECT_DOUBLE_EQ(knee["limit"].get<double>(), 280);

    const json c800 = json::parse(run({"assess", "--json", "--class", "C800", kFeeder}).out);
    const json& beyond = classCheck(c800, 0);
    EXPECT_EQ(beyond["result"], "INCONCLUSIVE");
    EXPECT_EQ(beyond["reason"], "the curve does not reach E");
    EXPECT_DOUBLE_EQ(beyond["E"].get<double>(), 830);
    EXPECT_TRUE(beyond["Ie"].is_null());
    EXPECT_FALSE(beyond.contains("upperBounds"));

    // The metering bound is an upper bound by nature, and says so.
    const json metering = json::parse(run({"assess", "--json", "--class", "0.3B0.5", kFeeder}).out);
    EXPECT_EQ(classCheck(metering, 0)["upperBounds"], json::array({"bound"}));
}

// A transient class set with rating set: assess gives Ktd, Eal and, for TPZ, the time-constant
// check of the full winding, and a text that does not read exits 2 naming what it misses.
TEST_F(RatingCli, ATransientClassIsAssessedWithItsFigures) {
    keepSampleRating("TPY Kssc=2 Tp=60ms Ts=300ms C-O t'=40ms Rb=2");
    const CliRun text = run({"assess", kFeeder});
    EXPECT_EQ(text.code, 6) << text.err; // Kr not given: INCOMPLETE
    EXPECT_NE(text.out.find("remanence not measured"), std::string::npos) << text.out;
    const json tpy = json::parse(run({"assess", "--json", kFeeder}).out);
    const json& full = classCheck(tpy, 0);
    // At the record's 60 Hz: Ktd = 120pi x 0.018 / -0.24 x (e^(-2/3) - e^(-2/15)) + 1 = 11.228;
    // Eal = 2 x 11.228 x (0.30 + 2) x 5 = 258.3 V, below the full winding's knee.
    EXPECT_NEAR(full["Ktd"].get<double>(), 11.228, 1e-3);
    EXPECT_NEAR(full["Eal"].get<double>(), 258.25, 0.01);
    EXPECT_GT(full["Vk"].get<double>(), full["Eal"].get<double>());
    EXPECT_EQ(full["result"], "INCONCLUSIVE");

    const json tpz = json::parse(
        run({"assess", "--json", "--class", "TPZ Kssc=2 Tp=100ms Ts=60ms Rb=2 Kr=4", kFeeder}).out);
    // The sample core has no gap: its time constant is far beyond 66 ms.
    const json& ts = classCheck(tpz, 0, "time-constant");
    EXPECT_EQ(ts["result"], "FAIL");
    EXPECT_GT(ts["TsMeasured"].get<double>(), 0.066);
    EXPECT_NEAR(ts["TsHigh"].get<double>(), 0.066, 1e-12);
    for (const json& check : tpz["taps"][1]["checks"])
        EXPECT_NE(check["check"], "time-constant") << "the full winding's alone";

    const CliRun bad = run({"rating", "set", kMaker, kSerial, "class=TPY Kssc=2 Tp=60ms Rb=2"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("CT class \"TPY Kssc=2 Tp=60ms Rb=2\": Ts= (the secondary loop time "
                           "constant, as Ts=500ms) is missing"),
              std::string::npos)
        << bad.err;
}

TEST_F(RatingCli, AssessRefusesWhatItCannotReadWithAMessage) {
    // A record without a serial number has no rating; a class given for the run still works.
    const fs::path noSerial = dir.path() / "no-serial.tst-lumo";
    ASSERT_EQ(run({"edit", kFeeder, "-o", noSerial.string(), "serialnumber="}).code, 0);
    keepSampleRating("C400");

    const struct {
        Args args;
        int code;
        std::string says;
    } cases[] = {
        {{"assess", noSerial.string()}, 2, "The record has no serial number"},
        {{"assess", kFeeder, "--class", "Q9"}, 2, "CT class \"Q9\""},
        {{"assess", kFeeder, "--class", ""}, 2, "no class given"},
        {{"assess", kFeeder, "--class", "5P20"}, 2, "CT class \"5P20\""},
        {{"assess", (dir.path() / "none.tst-lumo").string()}, 2, "none.tst-lumo"},
        {{"assess", library().string()}, 2, "library.sqlite"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const CliRun withClass = run({"assess", noSerial.string(), "--class", "K400"});
    EXPECT_EQ(withClass.code, 5) << withClass.err;
    EXPECT_TRUE(withClass.err.empty()) << withClass.err;

    // A CT with a serial number but no rating kept: how to give one.
    ASSERT_EQ(run({"rating", "clear", kMaker, kSerial}).code, 0);
    const CliRun none = run({"assess", kFeeder});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("No CT rating is kept for manufacturer \"Acme Transformer\""),
              std::string::npos)
        << none.err;
    EXPECT_NE(none.err.find("--class"), std::string::npos) << none.err;
}

// Taps named for a record without a plan bring the rating's Rct per tap within reach, and the
// automatic export's XML and PDF end with the assessment, worded as the assessment page, and the
// Accuracy page with the figures lumo-cli accuracy gives.
TEST_F(RatingCli, NamedTapsLetTheRatingApplyAndTheExportsCarryTheAssessmentAndAccuracy) {
    keepSampleRating("C400");
    const fs::path file = dir.path() / "three.tst-lumo";
    fs::copy_file(kThreeTaps, file);
    ASSERT_EQ(run({"edit", file.string(), "tap.1=X1-X5", "tap.2=X2-X5", "tap.3=X3-X5"}).code, 0);
    const CliRun assessed = run({"assess", file.string()});
    EXPECT_EQ(assessed.code, 0) << assessed.out;

    if (!fs::exists(fs::path(LUMO_BIN_DIR) / "clReportExport"))
        GTEST_SKIP() << "this build has no report generator";
    const CliRun exported =
        run({"export", file.string(), "--pdf", "--install-dir", std::string(LUMO_BIN_DIR)});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const std::string xml = readBytes(dir.path() / "Xml" / "three.xml");
    const auto at = xml.find("<assessment>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, xml.rfind("</lumoreport>"));
    EXPECT_NE(xml.find("<verdict>Overall Assessment: OK</verdict>"), std::string::npos);
    // Every line assess prints is in the XML (the page's lines and the command's agree).
    std::istringstream lines(assessed.out);
    std::string line;
    int checks = 0;
    while (std::getline(lines, line)) {
        if (line.find(": PASS") == std::string::npos) continue;
        ++checks;
        std::string escaped;
        for (char c : line.substr(line.find_first_not_of(' ')))
            escaped += c == '<'    ? "&lt;"
                       : c == '>'  ? "&gt;"
                       : c == '&'  ? "&amp;"
                       : c == '\'' ? "&apos;"
                                   : std::string(1, c);
        EXPECT_NE(xml.find(escaped + "</text>"), std::string::npos) << escaped;
    }
    EXPECT_GT(checks, 3);
    const CliRun accuracy = run({"accuracy", file.string()});
    ASSERT_EQ(accuracy.code, 0) << accuracy.err;
    ASSERT_GT(xml.find("<accuracy>"), xml.find("</assessment>"));
    EXPECT_NE(xml.find("<text>Test 2: X2-X5 (400/5)</text>"), std::string::npos);
    EXPECT_NE(xml.find("<cell>Ratio error (%)</cell>"), std::string::npos);

    // The PDF ends with the assessment page and the Accuracy page, as text.
    const std::string pdf = (dir.path() / "pdf" / "three.pdf").string();
    ASSERT_TRUE(fs::exists(pdf));
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string txt = (dir.path() / "three.txt").string();
    ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + txt + "'").c_str()), 0);
    const std::string text = readBytes(txt);
    // The Accuracy page starts a page after the assessment page and runs to the end.
    const std::size_t accuracyAt = text.find("\fAccuracy\n");
    ASSERT_NE(accuracyAt, std::string::npos) << text;
    const std::string last = text.substr(accuracyAt);
    const std::size_t before = text.rfind('\f', accuracyAt - 1);
    const std::string assessment =
        text.substr(before == std::string::npos ? 0 : before, accuracyAt - before);
    EXPECT_NE(assessment.find("Assessment"), std::string::npos) << assessment;
    EXPECT_NE(assessment.find("Overall Assessment: OK"), std::string::npos) << assessment;
    EXPECT_NE(assessment.find("C400 at X1-X5"), std::string::npos) << assessment;
    EXPECT_EQ(last.find("Overall Assessment"), std::string::npos) << last;
    EXPECT_NE(last.find("Accuracy"), std::string::npos) << last;
    // Every text line of lumo-cli accuracy is on the page, and a table for each tap.
    std::istringstream accuracyLines(accuracy.out);
    int texts = 0;
    while (std::getline(accuracyLines, line)) {
        if (line.empty() || line.rfind("   ", 0) == 0) continue; // a table row
        ++texts;
        const std::string words = line.substr(line.find_first_not_of(' '));
        EXPECT_NE(last.find(words.substr(0, words.find("   "))), std::string::npos) << words;
    }
    EXPECT_GT(texts, 9);
    const auto count = [](const std::string& s, const std::string& what) {
        std::size_t n = 0;
        for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_GE(count(accuracy.out, "Ratio error (%)"), 3u);
    EXPECT_EQ(count(last, "Ratio error (%)"), count(accuracy.out, "Ratio error (%)")) << last;
}

} // namespace
} // namespace lumo::cli

namespace lumo::cli {
namespace {

// The winding's temperature and conductor are kept with the rating and shown as set takes them.
TEST_F(RatingCli, TheWindingTemperatureAndConductorAreKept) {
    CliRun r = run({"rating", "set", kMaker, kSerial, "class=C400", "rct.X1-X5=0.3", "rcttemp=20",
                    "conductor=al"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "class=C400\nrct.X1-X5=0.3\nrcttemp=20\nconductor=Al\n");
    EXPECT_EQ(run({"rating", "show", kMaker, kSerial}).out, r.out);
    r = run({"rating", "set", kMaker, kSerial, "rcttemp=", "conductor="});
    EXPECT_EQ(r.out, "class=C400\nrct.X1-X5=0.3\n");
    // A ratings file of this PC brings them along into the library.
    std::ofstream(ratingsFile(), std::ios::binary)
        << R"({"version": 1, "ratings": [{"manufacturer": "Acme", "serial": "A1", "class": "C200",
              "rctTemp": 20, "conductor": "Al"}]})";
    EXPECT_EQ(run({"rating", "show", "Acme", "A1"}).out, "class=C200\nrcttemp=20\nconductor=Al\n");
}

// The sample CT's three taps (600/5, 400/5, 300/5) as C400 with Rct measured at 20 deg C.
TEST_F(RatingCli, AccuracyJsonGivesEveryTapsPointsAndLimits) {
    ASSERT_EQ(run({"rating", "set", kMaker, kSerial, "class=C400", "rct.X1-X5=0.30",
                   "rct.X2-X5=0.20", "rct.X3-X5=0.15", "rcttemp=20"})
                  .code,
              0);
    test::DecimalCommaLocale comma;
    CliRun r = run({"accuracy", "--json", kFeeder});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j.at("class"), "C400");
    EXPECT_TRUE(j.at("excitingPf").is_null());
    const json& taps = j.at("taps");
    ASSERT_EQ(taps.size(), 3u);
    const struct {
        const char* tap;
        double kn, burdenOhms, rct75;
    } want[] = {
        // The rated B-4 (400 V / (20 x 5 A)) scaled to each tap's turns; Rct x 309.5 / 254.5.
        {"X1-X5", 120, 4.0, 0.30 * 309.5 / 254.5},
        {"X2-X5", 80, 4.0 * 400 / 600, 0.20 * 309.5 / 254.5},
        {"X3-X5", 60, 4.0 * 300 / 600, 0.15 * 309.5 / 254.5},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].tap);
        const json& t = taps[i];
        EXPECT_EQ(t.at("test"), i + 1);
        EXPECT_EQ(t.at("tap"), want[i].tap);
        EXPECT_DOUBLE_EQ(t.at("Kn").get<double>(), want[i].kn);
        EXPECT_TRUE(t.at("turnsMeasured").get<bool>());
        EXPECT_NEAR(t.at("burden").at("ohms").get<double>(), want[i].burdenOhms, 1e-12);
        EXPECT_EQ(t.at("burden").at("pf"), 0.5);
        EXPECT_EQ(t.at("burden").at("source"), "rated");
        EXPECT_NEAR(t.at("rct").at("ohms").get<double>(), want[i].rct75, 1e-12);
        EXPECT_EQ(t.at("rct").at("tempC"), 20);
        const json& points = t.at("points");
        std::vector<double> percents;
        for (const json& p : points)
            percents.push_back(p.at("percent").get<double>());
        EXPECT_EQ(percents, (std::vector<double>{1, 5, 20, 100, 120, 200, 2000}));
        const json& rated = points.at(3);
        EXPECT_NEAR(rated.at("Ip").get<double>(), want[i].kn * 5, 1e-9);
        const double z = std::abs(want[i].rct75 + std::polar(want[i].burdenOhms, std::acos(0.5)));
        EXPECT_NEAR(rated.at("E").get<double>(), 5 * z, 1e-9);
        ASSERT_EQ(rated.at("ratioError").size(), 2u);
        EXPECT_LE(rated.at("ratioError")[0].get<double>(), rated.at("ratioError")[1].get<double>());
        EXPECT_EQ(rated.at("limit").at("ratioError"), 10);
        EXPECT_EQ(rated.at("result"), "PASS");
        // The curve (525 V at most) does not reach the full winding's 20 x rated current.
        EXPECT_EQ(points.at(0).at("limit"), nullptr);
    }
    const json& top = taps[0].at("points").at(6);
    if (top.at("E").get<double>() > 525) {
        EXPECT_TRUE(top.at("Ie").is_null());
        EXPECT_TRUE(top.at("ratioError").is_null());
        EXPECT_EQ(top.at("result"), "INCONCLUSIVE");
        EXPECT_EQ(top.at("reason"), "beyond the measured curve");
    }

    // One test, one exciting pf: every figure on the curve is one value.
    r = run({"accuracy", "--json", "--test", "2", "--exciting-pf", "0.3", "--burden", "B-1.8",
             kFeeder});
    ASSERT_EQ(r.code, 0) << r.err;
    const json one = json::parse(r.out);
    ASSERT_EQ(one.at("taps").size(), 1u);
    EXPECT_EQ(one.at("excitingPf"), 0.3);
    EXPECT_EQ(one.at("taps")[0].at("burden").at("source"), "given");
    EXPECT_EQ(one.at("taps")[0].at("burden").at("ohms"), 1.8);
    const json& p100 = one.at("taps")[0].at("points").at(3);
    EXPECT_EQ(p100.at("ratioError")[0], p100.at("ratioError")[1]);

    // The table names Rct at both temperatures.
    r = run({"accuracy", kFeeder, "--test", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Rct 0.300 \u03a9 at 20 \u00b0C = 0.365 \u03a9 at 75 \u00b0C"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Ratio error (%)"), std::string::npos);
}

// The device's own error table of each of the three taps stands beside the ranges computed for
// its two burdens (2.5 and 5 VA at pf 0.8), and, at the burden of one of them, beside the
// tap's own points at the currents it has.
TEST_F(RatingCli, AccuracyJsonSetsTheDevicesTableBesideTheComputedRange) {
    ASSERT_EQ(run({"rating", "set", kMaker, kSerial, "class=C400", "rct.X1-X5=0.30"}).code, 0);
    CliRun r = run({"accuracy", "--json", kFeeder});
    ASSERT_EQ(r.code, 0) << r.err;
    json j = json::parse(r.out);
    ASSERT_EQ(j.at("taps").size(), 3u);
    for (const json& tap : j.at("taps")) {
        const json& device = tap.at("device");
        ASSERT_EQ(device.size(), 2u) << tap.at("tap");
        EXPECT_EQ(device[0].at("va"), 2.5);
        EXPECT_EQ(device[1].at("pf"), 0.8);
        EXPECT_NEAR(device[1].at("ohms").get<double>(), 0.2, 1e-12) << "5 VA on 5 A";
        EXPECT_FALSE(device[0].at("inUse")) << "the rated B-4 is another burden";
        const json& first = device[0].at("points").at(0);
        EXPECT_EQ(first.at("percent"), 1);
        EXPECT_EQ(first.at("ratioError"), 0.42);
        EXPECT_EQ(first.at("estimated"), true);
        const json& range = first.at("computedRatioError");
        ASSERT_TRUE(range.is_array());
        // The sample's figures are positive while the curve's range lies below zero.
        EXPECT_LT(range[1].get<double>(), 0);
        EXPECT_EQ(first.at("outsideRange"), true);
        for (const json& p : tap.at("points"))
            EXPECT_FALSE(p.contains("device"));
    }
    r = run({"accuracy", "--json", "--test", "1", "--burden", "5VA@0.8", kFeeder});
    ASSERT_EQ(r.code, 0) << r.err;
    j = json::parse(r.out);
    const json& tap = j.at("taps").at(0);
    EXPECT_TRUE(tap.at("device")[1].at("inUse"));
    for (const json& p : tap.at("points")) {
        const double pc = p.at("percent").get<double>();
        const bool shared = pc == 1 || pc == 5 || pc == 20 || pc == 100;
        ASSERT_EQ(p.contains("device"), shared) << pc;
        if (shared) {
            EXPECT_EQ(p.at("device").at("percent"), pc);
            EXPECT_EQ(p.at("device").at("computedRatioError"), p.at("ratioError")) << pc;
        }
    }
}

TEST_F(RatingCli, AccuracyRefusesABadBurdenATestNotThereAndAnUnratedCt) {
    CliRun r = run({"accuracy", "--class", "C400", "--burden", "B-3", kFeeder});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("lumo-cli: burden \"B-3\": not an IEEE standard burden"),
              std::string::npos)
        << r.err;
    r = run({"accuracy", "--class", "C400", "--test", "4", kFeeder});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("has 3 tests: there is no test 4"), std::string::npos) << r.err;
    r = run({"accuracy", "--class", "C400", "--exciting-pf", "1.5", kFeeder});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lumo-cli: --exciting-pf \"1.5\": the exciting power factor is a number from "
                     "0 to 1\n");
    r = run({"accuracy", kFeeder});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("No CT rating is kept"), std::string::npos) << r.err;
    r = run({"accuracy", "--class", "C4x0", kFeeder});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("CT class \"C4x0\""), std::string::npos) << r.err;
}

} // namespace
} // namespace lumo::cli
