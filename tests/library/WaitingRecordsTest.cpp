// The list of records waiting for a team library: oldest first, each file once, any name a
// file system allows, and the lists of two libraries kept apart in one file.

#include "library/WaitingRecords.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo {
namespace {

using Names = std::vector<std::string>;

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

    ASSERT_TRUE(a.remove({"/r/1.tst-lumo", odd}));
    EXPECT_EQ(a.list(), Names{"/r/2.tst-lumo"});
    EXPECT_EQ(b.list(), Names{"/r/1.tst-lumo"}) << "another library's list is its own";
    ASSERT_TRUE(a.remove({"/r/2.tst-lumo"}));
    ASSERT_TRUE(b.remove({"/r/1.tst-lumo"}));
    EXPECT_FALSE(std::filesystem::exists(file)) << "an empty list leaves no file";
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
