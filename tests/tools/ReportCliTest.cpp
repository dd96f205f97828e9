/*
 * Runs the pages, render and images commands of lumo-cli on a two-test record and checks the exit
 * status, the messages, the printed lists and the picture files. The fixture saves the same record
 * under two names in a temporary folder, so that the second can be laid over the first. The tests
 * go through run(), which hands back the status and both output texts. GoogleTest builds a new
 * fixture for each test, so no files or records carry over.
 */
#include "tests/report/ReportFixtures.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Cli.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumo::cli {
namespace {

class ReportCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // A record file carries the device block: build one from a fixture's curves.
        const luTest fields = test::makeRecord(2);
        // The points are read from fields while the block is built in r, so the source curves stay
        // unchanged throughout.
        luTest r = fields;
        test::BlockBuilder b(r);
        b.tests(2);
        r.writeBack();
        for (int t = 0; t < 2; ++t)
            for (int slot = 0; slot < kDevicePoints; ++slot) {
                const TestResult& f = fields.tests[static_cast<std::size_t>(t)];
                // The order is reversed: slot 0 goes to the last position, kDevicePoints - 1. The
                // casts drop the fraction and hold at most 65535, so the curves must stay below
                // 6.5536 in amps and 6553.6 in volts.
                b.point(
                    t, kDevicePoints - 1 - slot,
                    static_cast<std::uint16_t>(f.dpAmps[static_cast<std::size_t>(slot)] * 10000),
                    static_cast<std::uint16_t>(f.dpVolts[static_cast<std::size_t>(slot)] * 10));
            }
        r.decode();
        ASSERT_TRUE(r.save(record));
        ASSERT_TRUE(r.save(second));
    }
    // Must stay declared before record and second: members are initialised in this order, and both
    // paths come from dir.file().
    test::TempDir dir;
    std::string record = dir.file("T7.tst-lumo");
    std::string second = dir.file("T8.tst-lumo");
};

TEST_F(ReportCli, PagesListsIndexTestAndKind) {
    CliRun r = run({"pages", record});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 0 1 test\n1 1 1 test\n2 0 3 summary\n");
    r = run({"pages", record, "--overlay", second});
    // With an overlay there is a graph and a data page per test, 2 x 2 = 4 pages, and no summary.
    EXPECT_EQ(r.out,
              "0 0 5 overlay-graph\n1 0 6 overlay-data\n2 1 5 overlay-graph\n3 1 6 overlay-data\n");
}

TEST_F(ReportCli, RenderDrawsThePageAtTheAskedSize) {
    const std::string png = dir.file("page.png");
    CliRun r = run({"render", record, "--page", "2", "-o", png});
    ASSERT_EQ(r.code, 0) << r.err;
    QImage screen(QString::fromStdString(png));
    EXPECT_EQ(screen.size(), QSize(1400, 1000));
    EXPECT_EQ(screen.pixelColor(5, 5), QColor(0, 0, 255)); // the screen's blue margin

    // Writes to the same path again, so the new size also shows that the 1400x1000 picture was
    // replaced.
    r = run({"render", record, "--page", "0", "-o", png, "--size", "1100x850", "--print"});
    ASSERT_EQ(r.code, 0) << r.err;
    QImage printed(QString::fromStdString(png));
    EXPECT_EQ(printed.size(), QSize(1100, 850));
    EXPECT_EQ(printed.pixelColor(5, 5), Qt::white); // paper and logo band, no margin

    r = run({"render", record, "--page", "1", "-o", png, "--overlay", second});
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(ReportCli, RenderRefusesBadArgumentsWithAMessage) {
    const std::string png = dir.file("x.png");
    const struct {
        Args args;
        ExitStatus code;
        const char* message;
    } cases[] = {
        {{"render", record, "-o", png}, ExitStatus::BadInput, "usage: lumo-cli render"},
        {{"render", record, "--page", "9", "-o", png},
         ExitStatus::BadInput,
         "outside the report (pages 0 to 2)"},
        {{"render", record, "--page", "x", "-o", png},
         ExitStatus::BadInput,
         "--page: x is not a whole number"},
        {{"render", record, "--page", "0", "-o", png, "--size", "0x10"},
         ExitStatus::BadInput,
         "--size: 0x10 is not WIDTHxHEIGHT"},
        {{"render", record, "--page", "0", "-o", dir.file("x.nope")},
         ExitStatus::BadInput,
         "picture format"},
        {{"render", dir.file("missing.tst-lumo"), "--page", "0", "-o", png},
         ExitStatus::BadInput,
         "cannot read"},
        {{"render", record, "--page", "0", "-o", dir.file("no/such/dir/x.png")},
         ExitStatus::Failed,
         "cannot write"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, static_cast<int>(c.code)) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Five of the refused commands name this path; the picture format and missing folder cases
    // have paths of their own.
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(ReportCli, ImagesWritesAndListsThePageImages) {
    CliRun r = run({"images", record});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string base = (dir.path() / "Xml" / "T7").string();
    EXPECT_EQ(r.out,
              base + " - Test Summary.bmp\n" + base + " - Test1.bmp\n" + base + " - Test2.bmp\n");
    // The folder has to go first, or a plain file could not take its name and block the export.
    std::filesystem::remove_all(dir.path() / "Xml");
    { std::ofstream(dir.file("Xml")) << "a file where the folder belongs"; }
    r = run({"images", record});
    EXPECT_EQ(r.code, static_cast<int>(ExitStatus::Failed));
    EXPECT_NE(r.err.find("Unable to export images"), std::string::npos);
}

} // namespace
} // namespace lumo::cli
