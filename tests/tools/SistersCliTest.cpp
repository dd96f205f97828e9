// lumo-cli library sisters: the comparison as text, CSV and JSON, and what it refuses.

#include "tests/library/LibraryFixtures.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumo::cli {
namespace {

// Builds a library of six records that differ in serial number and voltage scale, then runs the
// sisters command on it as text, CSV and JSON, expecting the same verdict from each. The records
// and the library share one temporary folder, so the environment guard has to be in place before
// the first command. Refused input comes last and separates status 2, a bad command line, from
// status 1, a unit that is not found.
TEST(SistersCli, NamesTheOutlierInEveryFormAndRefusesBadInput) {
    test::TempDir dir;
    test::EnvGuard data{"XDG_DATA_HOME", dir.path().c_str()};
    // Leaving CT-6 out, the scales have a median of 1.0 and stay within 0.01 of it, while CT-6
    // lies 0.08 below.
    const std::pair<const char*, double> units[] = {{"CT-1", 1.0},   {"CT-2", 0.99},
                                                    {"CT-3", 0.995}, {"CT-4", 1.005},
                                                    {"CT-5", 1.01},  {"CT-6", 0.92}};
    for (const auto& [serial, scale] : units)
        ASSERT_TRUE(test::writeRecord(
            dir.file(std::string(serial) + ".tst-lumo"),
            {.serial = serial, .taps = {4}, .voltsScale = scale, .deviceShaped = true}));
    ASSERT_EQ(run({"library", "add", dir.path().string()}).code, 0);

    const CliRun text = run({"library", "sisters", "Voltran", "CT-6"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("Voltran C400 CT-6: 5 sister units"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  knee per turn "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(": OUTLIER\n"), std::string::npos) << text.out;
    // The scale changes volts only, so a figure that is equal in all sisters has a MAD of 0, and a
    // z would divide by zero.
    EXPECT_NE(text.out.find("MAD 0 (z undefined: the limit alone)"), std::string::npos) << text.out;
    // A unit's own record is not among its sisters: for CT-1 the other scales have the median
    // 0.995, only 0.005 away, even with CT-6 among them.
    EXPECT_EQ(run({"library", "sisters", "Voltran", "CT-1"}).out.find("OUTLIER"),
              std::string::npos);

    // Lower case and a space for the hyphen must still find Voltran CT-6.
    const CliRun csv = run({"library", "sisters", "--csv", "voltran", "ct 6"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    const std::string header =
        "tap,nameplate,record,figure,value,median,mad,z,difference,limit,sisters,verdict\r\n";
    EXPECT_EQ(csv.out.substr(0, header.size()), header);
    const std::string row = "X1-X5,600/5," + dir.file("CT-6.tst-lumo") + ",kneePerTurn,";
    ASSERT_NE(csv.out.find(row), std::string::npos) << csv.out;
    const std::string kneeRow = csv.out.substr(csv.out.find(row));
    EXPECT_NE(kneeRow.substr(0, kneeRow.find("\r\n")).find(",5,outlier"), std::string::npos)
        << kneeRow;
    // The header and three figure rows for the single tap, each ended by a newline.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4) << csv.out;

    const CliRun json = run({"library", "sisters", "--json", "Voltran", "CT-6"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["outlier"], true);
    EXPECT_EQ(j["taps"][0]["figures"]["kneePerTurn"]["verdict"], "outlier");
    // JSON has no undefined number, so the z that the text calls undefined is null here.
    EXPECT_EQ(j["taps"][0]["figures"]["ratioError"]["z"], nullptr);
    EXPECT_EQ(j["taps"][0]["sisters"].size(), 5u);

    // The byte 0xFC cannot occur in UTF-8, so the name is refused as bad input, not looked up and
    // reported as unknown.
    const CliRun latin1 = run({"library", "sisters", "Voltran",
                               "M\xfc"
                               "ller"});
    EXPECT_EQ(latin1.code, 2);
    EXPECT_NE(latin1.err.find("is not UTF-8 text"), std::string::npos) << latin1.err;
    EXPECT_EQ(run({"library", "sisters", "--csv", "--json", "Voltran", "CT-6"}).code, 2);
    const CliRun unknown = run({"library", "sisters", "Voltran", "CT-404"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("holds no record of manufacturer \"Voltran\""), std::string::npos)
        << unknown.err;
}

} // namespace
} // namespace lumo::cli
