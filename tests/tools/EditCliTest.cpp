// lumo-cli edit: corrections read back with info --json, and refusals that leave the file byte
// for byte as it was.
#include "tests/support/CliRun.h"
#include "tools/lumo-cli/Cli.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir.path() / "feeder.tst-lumo";
        fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "feeder4-planned.tst-lumo", file);
    }
    test::TempDir dir;
    fs::path file;
};

TEST_F(CliEdit, AHeaderAndANameplateFixReadBack) {
    const fs::path out = dir.path() / "fixed.tst-lumo";
    const std::string before = readBytes(file);
    const CliRun r = run({"edit", file.string(), "-o", out.string(), "company=Southgate Power",
                          "nameplate.2=1200/1", "kneetype=3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(readBytes(file) == before); // -o leaves FILE alone
    const CliRun info = run({"info", "--json", out.string()});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"Southgate Power\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("1200"), std::string::npos) << info.out;

    // Without -o the file itself takes the fix.
    ASSERT_EQ(run({"edit", file.string(), "station=West 9"}).code, 0);
    EXPECT_NE(run({"info", "--json", file.string()}).out.find("\"West 9\""), std::string::npos);
}

// A record without a plan gets its taps by name; info reads them back from the file.
TEST_F(CliEdit, TapsOfARecordWithoutAPlan) {
    const fs::path planless = dir.path() / "three.tst-lumo";
    fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "three-taps.tst-lumo", planless);
    const CliRun r = run({"edit", planless.string(), "tap.1=X1-X5", "tap.2=X2-X5"});
    ASSERT_EQ(r.code, 0) << r.err;
    const CliRun info = run({"info", "--json", planless.string()});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"X1-X5\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"X2-X5\""), std::string::npos) << info.out;
    EXPECT_EQ(run({"edit", planless.string(), "tap.1=X6-X7"}).code, 2);
}

TEST_F(CliEdit, RefusalsLeaveTheFileByteForByte) {
    const std::string before = readBytes(file);
    const struct {
        const char* setting;
        const char* message;
    } cases[] = {
        {"colour=red", "unknown setting"},
        {"nameplate.4=600/5", "out of range"},
        {"nameplate.1=6OO/5", "is not a number"},
        {"voltage.1=-200", "is not a whole number"},
        {"override.1=40:0.1:10", "is not a number from 1 to 32"},
        {"kneetype=4", "is not 1, 2 or 3"},
        {"company=Northfield Utility Company of Ohio",
         "is longer than the 20 characters the record keeps"},
        {"tap.1=X1-X5", "the record's test plan names the taps"},
        // Texts are UTF-8; the record keeps them in its single-byte code page.
        {"company=Soci\xC3\xA9t\xC3\xA9 \xE2\x9C\x93",
         "company has a character the device cannot store: \"\xE2\x9C\x93\""},
        {"testnote.1=\xF0\x9F\x98\x80", "testnote.1 has a character the device cannot store"},
        {"comment=caf\xE9", "comment has a character the device cannot store: \"\xE9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // A good setting first: nothing of it may be written either.
        const CliRun r = run({"edit", file.string(), "company=Changed", c.setting});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(readBytes(file) == before);
    }
}

} // namespace
} // namespace lumo::cli
