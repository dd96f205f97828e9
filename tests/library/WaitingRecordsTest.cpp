// The list of records waiting for a team library: oldest first, each file once, any name a
// file system allows, the lists of two libraries kept apart in one file, and what the edits
// of a waiting file changed kept with it.

#include "library/WaitingRecords.h"
#include "core/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo {
namespace {

using Names = std::vector<std::string>;

// Files sent as they were, without changes.
std::vector<WaitingRecord> sent(const Names& paths) {
    std::vector<WaitingRecord> out;
    for (const std::string& p : paths)
        out.push_back({p, {}});
    return out;
}

TEST(WaitingRecordsTest, KeepsEachFileOnceInItsOrderForItsLibrary) {
    test::TempDir dir;
    const std::string file = dir.file("lumo/team-library-queue.txt");
    WaitingRecords a(file, "postgresql://u@a/db"), b(file, "postgresql://u@b/db");
    const std::string odd = "/r/tab\there\nand a line\\ break.tst-lumo";
    ASSERT_TRUE(a.keep({"/r/1.tst-lumo", odd}));
    ASSERT_TRUE(b.keep({"/r/1.tst-lumo"}));
    ASSERT_TRUE(a.keep({"/r/2.tst-lumo", "/r/1.tst-lumo"})); // 1 keeps its place
    EXPECT_EQ(a.list(), (Names{"/r/1.tst-lumo", odd, "/r/2.tst-lumo"}));
    EXPECT_EQ(b.list(), Names{"/r/1.tst-lumo"});

    ASSERT_TRUE(a.removeSent(sent({"/r/1.tst-lumo", odd})));
    EXPECT_EQ(a.list(), Names{"/r/2.tst-lumo"});
    EXPECT_EQ(b.list(), Names{"/r/1.tst-lumo"}) << "another library's list is its own";
    ASSERT_TRUE(a.removeSent(sent({"/r/2.tst-lumo"})));
    ASSERT_TRUE(b.removeSent(sent({"/r/1.tst-lumo"})));
    EXPECT_FALSE(std::filesystem::exists(file)) << "an empty list leaves no file";
}

// Saved twice while it waits: both edits' changes, in order, with the last content's hash;
// sent, they go, except what an edit made during the send changed.
TEST(WaitingRecordsTest, KeepsEachFilesChangesUntilSent) {
    test::TempDir dir;
    const std::string file = dir.file("lumo/team-library-queue.txt");
    WaitingRecords a(file, "postgresql://u@a/db"), b(file, "postgresql://u@b/db");
    const std::string odd = "station: tab\there\nline \\ \u2192 x";
    ASSERT_TRUE(a.keepWithChanges(
        {{"/r/1.tst-lumo", {"h1", {"ratio: 1 \u2192 2", odd}}}, {"/r/2.tst-lumo", {}}}));
    ASSERT_TRUE(b.keepWithChanges({{"/r/1.tst-lumo", {"hb", {"other library"}}}}));
    ASSERT_TRUE(a.keep({"/r/1.tst-lumo"})); // a save without an edit changes nothing kept
    ASSERT_TRUE(a.keepWithChanges({{"/r/1.tst-lumo", {"h2", {"ratio: 2 \u2192 3"}}}}));
    const auto kept = a.records();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].path, "/r/1.tst-lumo");
    EXPECT_EQ(kept[0].edit.hash, "h2");
    EXPECT_EQ(kept[0].edit.lines, (Names{"ratio: 1 \u2192 2", odd, "ratio: 2 \u2192 3"}));
    EXPECT_TRUE(kept[1].edit.lines.empty());
    EXPECT_EQ(a.list(), (Names{"/r/1.tst-lumo", "/r/2.tst-lumo"}));

    // Edited once more while those were being sent.
    ASSERT_TRUE(a.keepWithChanges({{"/r/1.tst-lumo", {"h3", {"ratio: 3 \u2192 4"}}}}));
    ASSERT_TRUE(a.removeSent(kept));
    const auto left = a.records();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].edit.hash, "h3");
    EXPECT_EQ(left[0].edit.lines, Names{"ratio: 3 \u2192 4"});
    ASSERT_TRUE(a.removeSent(left));
    EXPECT_TRUE(a.records().empty());
    const auto other = b.records();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].edit.lines, Names{"other library"});
}

// A list written before changes were kept: its files wait, without changes, and a change line
// after a line of no known form belongs to no file.
TEST(WaitingRecordsTest, AListOfTheFormerFormReads) {
    test::TempDir dir;
    const std::string file = dir.file("team-library-queue.txt");
    ASSERT_TRUE(writeFileAtomic(file, "postgresql://u@a/db\t/r/1.tst-lumo\n"
                                      "postgresql://u@a/db\t/r/tab\\there.tst-lumo\n"
                                      "cut short\nedit: of no file\n"
                                      "postgresql://u@a/db\t/r/3.tst-lumo"));
    WaitingRecords a(file, "postgresql://u@a/db");
    EXPECT_EQ(a.list(), (Names{"/r/1.tst-lumo", "/r/tab\there.tst-lumo", "/r/3.tst-lumo"}));
    for (const WaitingRecord& r : a.records())
        EXPECT_TRUE(r.edit.lines.empty()) << r.path;
}

TEST(WaitingRecordsTest, AListThatCannotBeWrittenIsNamed) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("lumo/team-library-queue.txt"));
    WaitingRecords list(dir.file("lumo/team-library-queue.txt"), "postgresql://u@a/db");
    EXPECT_FALSE(list.keep({"/r/1.tst-lumo"}));
    EXPECT_NE(list.error().find(dir.file("lumo/team-library-queue.txt")), std::string::npos)
        << list.error();
}

} // namespace
} // namespace lumo
