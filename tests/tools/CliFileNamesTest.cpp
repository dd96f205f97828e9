// lumo-cli with file names as the system gives them: bytes that need not be UTF-8 and names
// as long as a folder takes, through render, export-text and export; and the reasons its own
// reads give when a file cannot be read.

#include "app/settings/QSettingsStore.h"
#include "core/AtomicFile.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Cli.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

// The entries of a folder, as the bytes the file system holds.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

// The file's bytes start with magic (and, when given, end with tail).
void expectFile(const std::string& path, std::string_view magic, std::string_view tail = {}) {
    const auto bytes = readWholeFile(path);
    ASSERT_TRUE(bytes) << "missing: " << path;
    EXPECT_EQ(bytes->substr(0, magic.size()), magic) << path;
    if (!tail.empty()) {
        EXPECT_NE(bytes->find(tail), std::string::npos) << path;
    }
}

const std::string kLatin1 = "M\xFCller";      // not UTF-8
const std::string kUtf8 = "M\xC3\xBCller";    // the same name in UTF-8
const std::string kNotUtf8 = "x\xE9\xFF\xFE"; // bytes no UTF-8 text holds

class CliFileNames : public ::testing::Test {
  protected:
    // A copy of the sample record (three tests) under name + ".tst-lumo".
    std::string record(const std::string& name) {
        const std::string path = dir.file(name + ".tst-lumo");
        EXPECT_TRUE(writeFileAtomic(path, sample));
        return path;
    }
    test::TempDir dir;
    const std::string sample = *readWholeFile(LUMO_SAMPLES_DIR "/three-taps.tst-lumo");
};

TEST_F(CliFileNames, RenderAndExportTextWriteTheNameAskedFor) {
    // 251 bytes and an extension: 255, the longest name a folder takes. Its record is named by
    // its first 246 bytes and ".tst-lumo", 255 bytes too.
    const std::string longest = std::string(241, 'L') + kLatin1 + "\xE9" + "abc";
    ASSERT_EQ((longest + ".png").size(), 255u);
    std::set<std::string> expected;
    for (const std::string& name : {kLatin1, kUtf8, kNotUtf8, longest}) {
        SCOPED_TRACE(name.size());
        const std::string stem = name.substr(0, 246);
        const std::string file = record(stem);
        CliRun r = run({"render", file, "--page", "0", "-o", dir.file(name + ".png")});
        ASSERT_EQ(r.code, 0) << r.err;
        expectFile(dir.file(name + ".png"), "\x89PNG\r\n\x1a\n");

        r = run({"export-text", file, "-o", dir.file(name + ".txt")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, dir.file(name + ".txt") + "\n");
        expectFile(dir.file(name + ".txt"), "FILENAME: ", "Northfield Utility");

        // Without -o the text goes beside the record under the record's own name.
        fs::remove(dir.file(name + ".txt"));
        r = run({"export-text", file});
        ASSERT_EQ(r.code, 0) << r.err;
        expectFile(dir.file(stem + ".txt"), "FILENAME: ", "Northfield Utility");
        expected.insert({stem + ".tst-lumo", name + ".png", stem + ".txt"});
    }
    // Nothing else appeared: no name with U+FFFD in place of the bytes, no temporary file.
    EXPECT_EQ(entries(dir.path().string()), expected);
}

// The automatic export of a record: page images, XML, the PDF (made by the report generator
// from the XML, which names the images) and the workbook, all under the record's bytes.
TEST_F(CliFileNames, ExportWritesEveryOutputUnderTheRecordsName) {
    // "<name> - Test Summary.bmp", the longest output, then takes 255 bytes.
    const std::string longest = std::string(230, 'L') + kLatin1;
    ASSERT_EQ((longest + " - Test Summary.bmp").size(), 255u);
    const std::string marks = "R&D <1>\t'q\""; // what XML escapes
    for (const std::string& name : {kLatin1, kUtf8, kNotUtf8, longest, marks}) {
        SCOPED_TRACE(name.size());
        const std::string file = record(name);
        const CliRun r =
            run({"export", file, "--xml", "--pdf", "--xlsx", "--install-dir", LUMO_BIN_DIR});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string xml = dir.file("Xml/" + name + ".xml");
        const std::string pdf = dir.file("pdf/" + name + ".pdf");
        const std::string xlsx = dir.file("Excel/" + name + ".xlsx");
        std::string images = dir.file("Xml/" + name + " - Test Summary.bmp") + "\n";
        for (const char* k : {"1", "2", "3"})
            images += dir.file("Xml/" + name + " - Test" + k + ".bmp") + "\n";
        EXPECT_EQ(r.out, images + xml + "\n" + pdf + "\n" + xlsx + "\n");
        expectFile(xml, "<corlithreport>");
        expectFile(pdf, "%PDF", "%%EOF");
        expectFile(xlsx, "PK");
        for (const std::string image : {" - Test Summary.bmp", " - Test1.bmp", " - Test3.bmp"})
            expectFile(dir.file("Xml/" + name + image), "BM");
    }
    EXPECT_EQ(entries(dir.file("Xml")).size(), 5u * 5u); // four images and the XML a name
    EXPECT_EQ(entries(dir.file("pdf")).size(), 5u);
    EXPECT_EQ(entries(dir.file("Excel")).size(), 5u);
}

// A record name of 255 bytes loads and renders, but the page images add " - Test Summary.bmp"
// to it, which no folder takes: the images, XML and PDF fail with a message and leave nothing
// behind, and the workbook (four bytes added) is still written.
TEST_F(CliFileNames, ARecordNameTooLongForItsPageImagesFailsCleanly) {
    const std::string name = std::string(246 - kLatin1.size(), 'L') + kLatin1;
    const std::string file = record(name);
    ASSERT_EQ(fs::path(file).filename().string().size(), 255u);
    const CliRun r =
        run({"export", file, "--xml", "--pdf", "--xlsx", "--install-dir", LUMO_BIN_DIR});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Unable to export images"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("page images failed: " + dir.file("Xml")), std::string::npos) << r.err;
    EXPECT_EQ(r.out, dir.file("Excel/" + name + ".xlsx") + "\n");
    expectFile(dir.file("Excel/" + name + ".xlsx"), "PK");
    EXPECT_TRUE(entries(dir.file("Xml")).empty());
    EXPECT_TRUE(entries(dir.file("pdf")).empty());
}

// A file that cannot be read is named with the reason, for a record and for the commands that
// read any file (knee, plan show); a FIFO never blocks the command.
TEST(CliReads, AFileThatCannotBeReadIsNamedWithTheReason) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.tst-lumo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.file("big.tst-lumo");
    ASSERT_TRUE(writeFileAtomic(big, "", false));
    fs::resize_file(big, kMaxReadBytes + 1); // sparse: no disk space taken
    const struct {
        std::string path, reason;
    } files[] = {
        {fifo, "not a regular file"},
        {dir.file("missing.tst-lumo"), "No such file or directory"},
        {dir.path().string(), "not a regular file"},
        {big, "too large (65 MB, the limit is 64 MB)"},
    };
    const Args commands[] = {
        {"info"}, {"render", "--page", "0", "-o", dir.file("x.png")}, {"knee"}, {"plan", "show"}};
    for (const auto& f : files) {
        for (Args args : commands) {
            args.insert(args.begin() + (args[0] == "plan" ? 2 : 1), f.path);
            // A command that blocked on the FIFO would never come back: wait for it on a
            // thread, with a bound far above any real run, so the test fails instead of hanging.
            auto pending = std::async(std::launch::async, [args] { return run(args); });
            if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                // A writer that comes and goes ends the blocked read, so the thread ends too.
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                FAIL() << args[0] << " blocked on " << f.path;
            }
            const CliRun r = pending.get();
            EXPECT_EQ(r.code, 2) << args[0] << " " << f.path;
            EXPECT_NE(r.err.find("cannot read " + f.path + ": " + f.reason), std::string::npos)
                << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir.file("x.png")));

    // The reason reads the same under a user's locale whose system messages are translated.
    test::DecimalCommaLocale german;
    if (!german.available()) GTEST_SKIP() << "no other locale on this machine";
    const CliRun r = run({"info", dir.file("missing.tst-lumo")});
    EXPECT_NE(r.err.find(": No such file or directory"), std::string::npos) << r.err;
}

// The user's settings hold file names too (the record folder, the recent files): one that is
// not UTF-8 comes back with its bytes, and UTF-8 texts stay texts in the settings file.
TEST(SettingsFileNames, ANameThatIsNotUtf8ComesBackAsItsBytes) {
    test::TempDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(config.path().string()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config.path().string()));
    const std::string folder = config.file(kNotUtf8 + "/" + kLatin1);
    {
        QSettingsStore store;
        store.writeString("Settings", "FilePath", folder);
        store.writeString("Settings", "PlanPath", config.file(kUtf8));
        store.sync();
    }
    QSettingsStore store;
    EXPECT_EQ(store.readString("Settings", "FilePath").value_or(""), folder);
    EXPECT_EQ(store.readString("Settings", "PlanPath").value_or(""), config.file(kUtf8));
    QSettings raw(QStringLiteral("Corlith-inc"), QStringLiteral("LUMO"));
    EXPECT_EQ(raw.value(QStringLiteral("Settings/PlanPath")).typeId(), QMetaType::QString);
}

} // namespace
} // namespace lumo::cli
