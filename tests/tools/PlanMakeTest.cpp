// lumo-cli plan make: plan files from the JSON that plan show --json prints, byte for byte
// the same as the plans shown; JSON the device could not hold is refused with the key named.
#include "core/AtomicFile.h"
#include "records/luTestPlan.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Cli.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace lumo::cli {
namespace {

std::string bytesOf(const std::string& path) {
    const auto b = readWholeFile(path);
    return b ? *b : std::string("(unreadable)");
}

// Rows in the editor's order with burden settings, current limits, the winding resistance
// bit, a text with a byte above 127 and the two bytes of a model type 2 plan.
luTestPlan burdenPlan() {
    luTestPlan p;
    p.company = "Eastgate \xC9lectrique";
    p.comment = "\x93"
                "Cost \x80 40\x94"; // the code page's own letters of 0x80..0x9F
    p.nKneeType = 2;
    p.nPlanByte122 = 7;
    p.nPlanByte123 = 60;
    p.nTests = 2;
    PlanTest& a = p.rows[0];
    a.nTapConnection = 3;
    a.uTestType = 7;
    a.nNamePlateNum = 1200;
    a.fNamePlateDen = 5;
    a.fVoltageRange = 500;
    a.fCurrentRange = 2.5;
    a.szTestNote = "BURDEN";
    a.bDoBurdenTest = 1;
    a.fBurdenVA = 12.5;
    a.fCosPhi = 0.8;
    a.fSecCurrent = 5;
    PlanTest& b = p.rows[1];
    b.nTapConnection = 0;
    b.nNamePlateNum = 300;
    b.fNamePlateDen = 2.5;
    b.fVoltageRange = 200;
    b.szTestNote = "PLAIN";
    return p;
}

class PlanMake : public ::testing::Test {
  protected:
    test::TempDir dir;
};

TEST_F(PlanMake, ShowThenMakeGivesTheSameFile) {
    luTestPlan burden = burdenPlan();
    ASSERT_TRUE(burden.save(dir.file("burden.plan")));
    luTestPlan small = burdenPlan();
    small.nPlanType = kModelM400;
    ASSERT_TRUE(small.save(dir.file("m400.plan")));
    for (const std::string& a : {std::string(LUMO_SAMPLES_DIR "/three-taps.plan"),
                                 dir.file("burden.plan"), dir.file("m400.plan")}) {
        SCOPED_TRACE(a);
        const CliRun shown = run({"plan", "show", "--json", a});
        ASSERT_EQ(shown.code, 0) << shown.err;
        const std::string b = dir.file("b.plan");
        const CliRun made = run({"plan", "make", "-", "-o", b}, shown.out);
        ASSERT_EQ(made.code, 0) << made.err;
        EXPECT_EQ(bytesOf(b), bytesOf(a));
    }
    // The texts print as JSON text, each byte above 127 as its code-page character.
    const CliRun shown = run({"plan", "show", "--json", dir.file("burden.plan")});
    const auto doc = nlohmann::json::parse(shown.out);
    EXPECT_EQ(doc["company"], "Eastgate \u00C9lectrique");
    EXPECT_EQ(doc["comment"], "\u201CCost \u20AC 40\u201D");
    EXPECT_EQ(doc["rows"][0]["fCosPhi"], 0.8);
}

// A tap by name, nTests from the rows, and every other key at the new-plan defaults.
TEST_F(PlanMake, MissingKeysTakeTheNewPlanDefaults) {
    const std::string json = R"({"company": "Northfield",
        "rows": [{"tap": "X2-X4", "nNamePlateNum": 400, "fNamePlateDen": 5},
                 {"nTapConnection": 9, "szTestNote": "LAST"}]})";
    const CliRun made = run({"plan", "make", "-", "-o", dir.file("made.plan")}, json);
    ASSERT_EQ(made.code, 0) << made.err;
    luTestPlan want;
    want.company = "Northfield";
    want.nTests = 2;
    want.rows[0].nTapConnection = 5;
    want.rows[0].nNamePlateNum = 400;
    want.rows[0].fNamePlateDen = 5;
    want.rows[1].nTapConnection = 9;
    want.rows[1].szTestNote = "LAST";
    ASSERT_TRUE(want.save(dir.file("want.plan")));
    EXPECT_EQ(bytesOf(dir.file("made.plan")), bytesOf(dir.file("want.plan")));
    EXPECT_EQ(bytesOf(dir.file("made.plan")).size(), 1036u);
}

TEST_F(PlanMake, RefusesWhatThePlanCannotHoldNamingTheKey) {
    std::string elevenRows = R"({"rows": [{})";
    for (int i = 0; i < 10; ++i)
        elevenRows += ", {}";
    elevenRows += "]}";
    const struct {
        std::string json, message;
    } cases[] = {
        {R"({"colour": "red"})", "colour: unknown key"},
        {R"({"rows": [{"fCosPhi": 0.5, "extra": 1}]})", "rows[0].extra: unknown key"},
        {elevenRows, "rows: 11 rows; a plan holds at most 10"},
        {R"({"nTests": 2, "rows": [{}]})", "nTests: 2 does not match the 1 rows given"},
        {R"({"rows": [{"fCosPhi": 1.5}]})", "rows[0].fCosPhi: 1.5 is out of range (0 to 1)"},
        {R"({"rows": [{}, {"fVoltageRange": 205}]})",
         "rows[1].fVoltageRange: 205 is not a multiple of 10"},
        {R"({"nKneeType": 4})", "nKneeType: 4 is out of range (1 to 3)"},
        {R"({"nPlanType": 1.5})", "nPlanType: expected a whole number from 0 to 2"},
        {R"({"company": 12})", "company: expected text"},
        {R"({"station": "A station name too long"})",
         "station: longer than the 20 characters the device keeps"},
        // The euro sign is the code page's 0x80; a check mark has no byte there.
        {R"({"comment": "\u2713"})", "comment: has a character the device cannot store"},
        {R"({"rows": [{"tap": "X1-X6"}]})", "rows[0].tap: expected a tap name from X1-X2 to X4-X5"},
        {R"({"rows": [{"tap": "X1-X2", "nTapConnection": 3}]})",
         "rows[0].tap: X1-X2 does not match nTapConnection 3"},
        {R"({"modelName": "M400", "nPlanType": 2})", "modelName: M400 does not match nPlanType 2"},
        {R"({"rows": {"tap": "X1-X2"}})", "rows: expected an array of rows"},
        {R"([{"company": "A"}])", "expected a JSON object with the plan's keys"},
        {R"({"company": "A",)", "not JSON: "},
    };
    const std::string out = dir.file("out.plan");
    ASSERT_TRUE(writeFileAtomic(out, "an older file"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const CliRun r = run({"plan", "make", "-", "-o", out}, c.json);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("lumo-cli: <stdin>: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(bytesOf(out), "an older file");
    }
}

TEST_F(PlanMake, AFailedWriteNamesTheFileAndKeepsTheOldOne) {
    const std::string missing = dir.file("no-folder/a.plan");
    CliRun r = run({"plan", "make", "-", "-o", missing}, "{}");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    // A file named as input that cannot be read is bad input.
    r = run({"plan", "make", dir.file("none.json"), "-o", dir.file("a.plan")});
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.plan")));
}

} // namespace
} // namespace lumo::cli
