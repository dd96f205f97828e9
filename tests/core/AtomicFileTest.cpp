#include "core/AtomicFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// Only the target itself is left in the folder: no temporary file of a failed write.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before being compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileLeavesNoTemporaryAndSaysWhy) {
    TempDir dir;
    const std::string file = dir.file("record.tst-lumo");
    fs::create_directories(dir.path() / "folder" / "inside");
    struct Case {
        const char* what;
        std::string path;
        std::size_t bytes;
        rlim_t sizeLimit; // 0: none
        int error;
    };
    // The first row writes 200000 bytes under a limit of 100000, so it fails part way through the
    // data. The others fail because of the path: "none/x" lies in a folder that does not exist,
    // and a name ending in a slash can only mean a folder.
    const Case cases[] = {
        {"a write cut short", file, 200000, 100000, EFBIG},
        {"a missing folder", dir.file("none/x"), 10, 0, ENOENT},
        {"a folder in the way", dir.file("folder"), 10, 0, EISDIR},
        {"a folder's name ending in a slash", dir.file("none") + "/", 10, 0, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before any limit applies, so each row starts from the same complete file.
        ASSERT_TRUE(writeFileAtomic(file, "older file"));
        errno = 0;
        bool ok = true;
        if (c.sizeLimit) {
            // The limit lives only in this block, so it is lifted before the checks and before the
            // next row writes its file.
            FileSizeLimit limit(c.sizeLimit);
            ok = writeFileAtomic(c.path, std::string(c.bytes, 'x'));
        } else {
            ok = writeFileAtomic(c.path, std::string(c.bytes, 'x'), false);
        }
        // Copied at once, because the calls made by the checks below may change errno.
        const int error = errno;
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(readWholeFile(file).value_or(""), "older file");
        // "folder" was made above and belongs here. A temporary file, or a "none" created on the
        // way, would be an extra name.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder", "record.tst-lumo"}));
    }
}

TEST(AtomicFile, AFileAnotherWriterMakesReplacesTheTargetOnlyWhenItSucceeded) {
    TempDir dir;
    fs::create_directories(dir.path() / "store");
    const std::string target = dir.file("store/book.xlsx");
    ASSERT_TRUE(writeFileAtomic(target, "older"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, dir.file("link.xlsx"));

    // A writer that fails (part way, as on a full disk) leaves the older file and no temporary.
    std::string given;
    errno = 0;
    EXPECT_FALSE(writeFileAtomicBy(dir.file("link.xlsx"), [&](const std::string& temporary) {
        given = temporary;
        EXPECT_TRUE(writeFileAtomic(temporary, "half"));
        errno = EFBIG;
        return false;
    }));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(fs::path(given).parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(readWholeFile(target).value_or(""), "older");
    EXPECT_EQ(namesIn(dir.path() / "store"), std::vector<std::string>{"book.xlsx"});

    // One that succeeds replaces the file the link leads to, with its permissions.
    EXPECT_TRUE(writeFileAtomicBy(dir.file("link.xlsx"), [&](const std::string& temporary) {
        return writeFileAtomic(temporary, "newer", false);
    }));
    EXPECT_EQ(readWholeFile(target).value_or(""), "newer");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.xlsx")));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path() / "store"), std::vector<std::string>{"book.xlsx"});

    // A folder in the way is refused before the writer runs.
    bool ran = false;
    EXPECT_FALSE(
        writeFileAtomicBy(dir.file("store"), [&](const std::string&) { return ran = true; }));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(ran);
}

// 255 bytes is the usual longest file name on Linux. A temporary name longer than the target's can
// therefore fail where the target's fits: eight characters more make 255 from 247, but 256 from
// 248.
TEST(AtomicFile, NamesUpToTheLongestAFolderTakesAreWritten) {
    TempDir dir;
    for (const std::size_t length : {247u, 248u, 255u}) {
        SCOPED_TRACE(length);
        const std::string file = dir.file(std::string(length, 'n'));
        ASSERT_TRUE(writeFileAtomic(file, "first"));
        // The second write has a file to replace, while the first had none.
        ASSERT_TRUE(writeFileAtomic(file, "second"));
        EXPECT_EQ(readWholeFile(file).value_or(""), "second");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// A write's temporary that a killed program left goes once it is old: a young one may be
// another program's write under way, and names of other files stay whatever their age.
TEST(AtomicFile, TemporariesLeftByAKilledWriteAreRemovedOnceOld) {
    TempDir dir;
    const std::string target = dir.file("rec00100.pdf");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {".rec00100.pdf.vQ4rXh", ".rec00100.pdf.young1",
                             ".rec00100.pdf.toolong", ".rec00101.pdf.vQ4rXh", "rec00100.pdf"}) {
        ASSERT_TRUE(writeFileAtomic(dir.file(name), "x"));
        if (std::string(name) != ".rec00100.pdf.young1") fs::last_write_time(dir.file(name), old);
    }
    EXPECT_EQ(removeLeftTemporaries(target, kLeftTemporaryAge), 1);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{".rec00100.pdf.toolong", ".rec00100.pdf.young1",
                                        ".rec00101.pdf.vQ4rXh", "rec00100.pdf"}));
    // Its writer known to be gone, the young one goes too.
    EXPECT_EQ(removeLeftTemporaries(target), 1);
    // A name long enough to be shortened in its temporary is matched the same way.
    const std::string longName = dir.file(std::string(250, 'n'));
    ASSERT_TRUE(writeFileAtomic(dir.file("." + std::string(247, 'n') + ".abcdef"), "x"));
    EXPECT_EQ(removeLeftTemporaries(longName), 1);
}

TEST(AtomicFile, OnlyRegularFilesAreReadAndAFailureSaysWhy) {
    TempDir dir;
    const std::string fifo = dir.file("record.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One byte over 3 MB. The message rounds up, so the file is reported as 4 MB against the limit
    // of 2 MB.
    ASSERT_TRUE(writeFileAtomic(dir.file("big"), std::string(3 * 1024 * 1024 + 1, 'x')));
    struct Case {
        std::string path;
        std::size_t maxBytes;
        const char* why;
    };
    const Case cases[] = {
        {fifo, 1024, "not a regular file"}, // returns at once, no writer needed
        {"/dev/null", 1024, "not a regular file"},
        {dir.path().string(), 1024, "not a regular file"},
        {dir.file("missing"), 1024, "No such file or directory"},
        {dir.file("big"), 2 * 1024 * 1024, "too large (4 MB, the limit is 2 MB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_FALSE(readWholeFile(c.path, c.maxBytes, why));
        EXPECT_EQ(why, c.why);
    }
    // A successful read has to clear the reason left by an earlier one.
    std::string why = "left over";
    EXPECT_EQ(readWholeFile(dir.file("big"), 4 * 1024 * 1024, why)->size(), 3u * 1024 * 1024 + 1);
    EXPECT_EQ(why, "");
}

} // namespace
} // namespace lumo::test

namespace lumo::test {
namespace {

// A save through a symbolic link writes the file the link leads to; the link stays a link.
TEST(AtomicFile, ASaveThroughALinkReplacesTheFileItLeadsTo) {
    TempDir dir;
    fs::create_directories(dir.path() / "store");
    const std::string target = dir.file("store/rec.tst-lumo");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // {link, what it points to}
        std::string written;                                    // the name the save gets
        bool targetThere = true;
    };
    const Case cases[] = {
        {"an absolute link", {{dir.file("abs"), target}}, dir.file("abs")},
        {"a relative link from another folder",
         {{dir.file("rel"), "store/rec.tst-lumo"}},
         dir.file("rel")},
        {"a link to a link",
         {{dir.file("a"), dir.file("b")}, {dir.file("b"), target}},
         dir.file("a")},
        {"a link whose file is not there yet", {{dir.file("new"), target}}, dir.file("new"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        if (c.targetThere) {
            ASSERT_TRUE(writeFileAtomic(target, "old"));
        }
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, link);
        ASSERT_TRUE(writeFileAtomic(c.written, "new"));
        EXPECT_EQ(readWholeFile(target).value_or(""), "new");
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link));
            fs::remove(link);
        }
        // No temporary file was left beside the target or the link.
        EXPECT_EQ(namesIn(dir.path() / "store"), std::vector<std::string>{"rec.tst-lumo"});
    }

    // A circle of links is refused with its reason; nothing is written.
    fs::create_symlink(dir.file("loop2"), dir.file("loop1"));
    fs::create_symlink(dir.file("loop1"), dir.file("loop2"));
    errno = 0;
    EXPECT_FALSE(writeFileAtomic(dir.file("loop1"), "x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(fs::is_symlink(dir.file("loop1")));
}

} // namespace
} // namespace lumo::test
