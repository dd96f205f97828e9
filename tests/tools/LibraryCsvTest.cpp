// lumo-cli library find --csv: RFC 4180 for a spreadsheet, whatever the header texts hold.

#include "tests/library/LibraryFixtures.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/CsvText.h"

#include <gtest/gtest.h>

namespace lumo::cli {
namespace {

// A comma, a double quote, a line feed or a carriage return puts a field in quotes; a blank, an
// empty field or a letter beyond ASCII leaves it bare. Inner quotes are doubled, so say "hi"
// becomes "say ""hi""".
TEST(Csv, QuotesOnlyTheFieldsThatNeedIt) {
    const struct {
        std::vector<std::string> fields;
        std::string line;
    } cases[] = {
        {{"a", "b c", ""}, "a,b c,\r\n"},
        {{"Feeder 4, Bkr 52", "say \"hi\""}, "\"Feeder 4, Bkr 52\",\"say \"\"hi\"\"\"\r\n"},
        {{"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\"\r\n"},
        {{"M\u00FCller"}, "M\u00FCller\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvLine(c.fields), c.line);
}

TEST(Csv, LibraryFindWritesOneHeaderLineAndARowARecord) {
    test::TempDir dir;
    // Set before the first run, so that add and find both look under the temporary folder for
    // their data.
    test::EnvGuard data{"XDG_DATA_HOME", dir.path().c_str()};
    const std::string record = dir.file("r.tst-lumo");
    ASSERT_TRUE(test::writeRecord(record, {.station = "Riverside, North", .circuit = "Bay \"4\""}));
    ASSERT_EQ(run({"library", "add", record}).code, 0);
    const CliRun r = run({"library", "find", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")),
              "path,date,company,station,circuit,manufacturer,model,serialnumber,numtests");
    EXPECT_NE(r.out.find(record + ","), std::string::npos) << r.out;
    // Company and manufacturer are not set above and come from the fixture. The outer commas pin
    // whole fields in header order.
    EXPECT_NE(r.out.find(",Northfield Utility,\"Riverside, North\",\"Bay \"\"4\"\"\",Voltran,"),
              std::string::npos)
        << r.out;
    // Asking for both output formats at once is refused with code 2.
    EXPECT_EQ(run({"library", "find", "--csv", "--json"}).code, 2);
}

} // namespace
} // namespace lumo::cli
