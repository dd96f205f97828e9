// lumo-cli edit and library versions: an override of a point through edit keeps both
// versions of the record, each with its time and user, and the second names that one point's
// old and new current and volts; --show gives a version's content back; on each engine.

#include "core/AtomicFile.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs the edit, versions, find and export commands on one record, once per library engine, to
// check that an edit adds a version and leaves the earlier ones readable. The fixture opens the
// engine's library and gives the test a temporary folder that also serves as the data home. The
// test body depends on its order: one add and two edits make versions 1 to 3, and the later checks
// refer to those numbers.
class VersionsCli : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    // Without a usable library the body does not run, since a fatal failure or a skip in SetUp
    // prevents it. When LUMO_TEST_PG_URL is set, a library that is not ready is a failure, so a
    // configured database that cannot be used does not pass as a skip.
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
    }
    std::unique_ptr<test::TestLibrary> lib_;
    test::TempDir dir;
    // Declared after dir because it takes its path; destruction runs in reverse, so the variable
    // is restored before the folder goes.
    test::EnvGuard data{"XDG_DATA_HOME", dir.path().c_str()};
};

TEST_P(VersionsCli, AnOverrideThroughEditKeepsBothVersionsAndNamesThePoint) {
    const std::string record = dir.file("r.tst-lumo");
    // The edits rewrite the record, so they work on a copy and the sample stays as it is.
    fs::copy_file(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", record);
    const std::string url = lib_->url();
    ASSERT_EQ(run({"library", "add", "--library", url, record}).code, 0);
    CliRun r = run({"edit", "--library", url, record, "station=Substation 14"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The key names test 1; the value is point 2, 0.5 A and 200 V, separated by colons.
    r = run({"edit", "--library", url, record, "override.1=2:0.5:200"});
    ASSERT_EQ(r.code, 0) << r.err;

    r = run({"library", "versions", "--library", url, "--json", record});
    ASSERT_EQ(r.code, 0) << r.err;
    const json versions = json::parse(r.out);
    ASSERT_EQ(versions.size(), 3u) << r.out;
    // The first version has nothing before it to differ from.
    EXPECT_TRUE(versions[0]["changes"].empty());
    EXPECT_EQ(versions[1]["changes"], json::array({"station: Substation 12 \u2192 Substation 14"}));
    // The one measured point typed in, not the graph grid worked out from the points.
    EXPECT_EQ(versions[2]["changes"],
              json::array({"test 1 point 2: 0.0012 A, 3.7 V \u2192 0.5 A, 200 V"}));
    for (const json& v : versions) {
        EXPECT_FALSE(v["user"].get<std::string>().empty());
        EXPECT_EQ(v["time"].get<std::string>().size(), 23u) << v["time"];
    }
    EXPECT_NE(versions[0]["hash"], versions[2]["hash"]);

    // The searches see the latest version only.
    r = run({"library", "find", "--library", url, "--json"});
    // Three versions of one path still count as one record in a search.
    EXPECT_EQ(json::parse(r.out).size(), 1u) << r.out;

    // The measurement as taken is there in the first version, the typed point in the last.
    const auto points = [&](int version) {
        // The checks in this lambda are EXPECTs because a gtest ASSERT returns no value and cannot
        // be used in a function that returns one.
        CliRun shown = run({"library", "versions", "--library", url, "--json", "--show",
                            std::to_string(version), record});
        EXPECT_EQ(shown.code, 0) << shown.err;
        const json content = json::parse(shown.out);
        EXPECT_EQ(content["version"], version);
        return content["tests"][0]["points"];
    };
    const json original = points(1), edited = points(3);
    // An override replaces a point, so the count stays the same.
    ASSERT_EQ(original.size(), edited.size());
    // The array counts from zero: index 1 is the point that the change text calls point 2.
    EXPECT_EQ(original[1], json({{"amps", 0.0012}, {"volts", 3.7}}));
    // Looked up by value, so the typed point may stand anywhere in the list.
    EXPECT_NE(std::find(edited.begin(), edited.end(), json({{"amps", 0.5}, {"volts", 200.0}})),
              edited.end())
        << edited.dump();
    EXPECT_EQ(std::find(edited.begin(), edited.end(), original[1]), edited.end());
    // Version 2 holds the first edit only, here in the text form of --show.
    r = run({"library", "versions", "--library", url, "--show", "2", record});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("station: Substation 14"), std::string::npos) << r.out;
    // A version number past the last is bad input, status 2, and the message gives the valid
    // range.
    r = run({"library", "versions", "--library", url, "--show", "4", record});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("has versions 1 to 3"), std::string::npos) << r.err;

    // The record's XML and PDF name both edits after its summary.
    if (fs::exists(fs::path(LUMO_BIN_DIR) / "clReportExport")) {
        // This part needs the report generator, so it runs only where that program has been built.
        r = run({"export", "--library", url, record, "--pdf", "--install-dir", LUMO_BIN_DIR});
        ASSERT_EQ(r.code, 0) << r.err;
        // An unreadable file becomes an empty string, which then fails the search for the edit
        // below.
        const std::string xml = readWholeFile(dir.file("Xml/r.xml")).value_or("");
        // The first ten characters of the version's time are its date, the only part of the time
        // the report line shows.
        const std::string station = "edited on " +
                                    versions[1]["time"].get<std::string>().substr(0, 10) + " by " +
                                    versions[1]["user"].get<std::string>() +
                                    ": station: Substation 12 \u2192 Substation 14";
        const std::size_t first = xml.find("<edit>" + station + "</edit>");
        ASSERT_NE(first, std::string::npos) << xml.substr(xml.rfind("</lumoreport>"));
        // The edits follow the last closing summary tag, so the edit's position must be greater
        // than that tag's.
        EXPECT_GT(first, xml.rfind("</lumoreport>"));
        // Searching from one past the first match finds the second edit, the override, and also
        // shows that it comes later.
        EXPECT_NE(xml.find("<edit>edited on ", first + 1), std::string::npos);
        // The PDF's text is checked only where the shell finds pdftotext; without it the XML
        // checks still count.
        if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
            const std::string txt = dir.file("r.txt");
            ASSERT_EQ(
                std::system(
                    ("pdftotext -layout '" + dir.file("pdf/r.pdf") + "' '" + txt + "'").c_str()),
                0);
            const std::string text = readWholeFile(txt).value_or("");
            EXPECT_NE(text.find("Edits"), std::string::npos) << text;
            EXPECT_NE(text.find("0.0012 A, 3.7 V \u2192 0.5 A, 200 V"), std::string::npos) << text;
        }
    }

    // A path the library has never stored is a failed lookup, status 1, unlike the version number
    // out of range above.
    r = run({"library", "versions", "--library", url, dir.file("none.tst-lumo")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("keeps no version of"), std::string::npos) << r.err;
}

// Both engines must pass the same body; the engine's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, VersionsCli,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace lumo::cli
