// Two PCs writing to one library at once, and a connection lost in the middle of an add.

#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Record files are written to a temporary folder and added through separate RecordLibrary objects,
// which meet only in the stored library. The fixture runs its test on SQLite and on PostgreSQL,
// with two threads standing in for two PCs. The tests after it need no fixture: one cuts the
// server connection between batches, the other asks for a server that does not answer. The
// AddSummary counts are the main evidence, followed by a fresh look into the library.
class ManyWritersTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            // With LUMO_TEST_PG_URL set, a library that is not ready is a failure; without it the
            // test is skipped. Either way SetUp returns here and the test body does not run.
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
    }
    // count records of one CT, serials "<prefix>-0" ...
    std::vector<std::string> makeRecords(const std::string& folder, const std::string& prefix,
                                         int count) {
        fs::create_directories(lib_->dir().path() / folder);
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(lib_->dir().file(folder + "/" + std::to_string(i) + ".tst-lumo"));
            // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that
            // returns void.
            EXPECT_TRUE(
                test::writeRecord(paths.back(), {.serial = prefix + "-" + std::to_string(i)}));
        }
        return paths;
    }
    std::unique_ptr<test::TestLibrary> lib_;
};

TEST_P(ManyWritersTest, TwoPcsAddingAtOnceBothLandEachRecordOnce) {
    // Both PCs hold copies of the shared records and some of their own; both start on a
    // library that does not exist yet, so both create it at once.
    const auto shared = makeRecords("shared", "S", 12);
    const auto ownA = makeRecords("a", "A", 5);
    const auto ownB = makeRecords("b", "B", 7);
    AddSummary a, b;
    auto pc = [this](const std::string& host, std::vector<std::string> paths, AddSummary& out) {
        RecordLibrary library(lib_->location(), host);
        AddOptions options;
        options.threads = 1;
        options.batchSize = 2;
        out = addToLibrary(library, paths, options);
    };
    std::vector<std::string> pathsA = ownA, pathsB = ownB;
    pathsA.insert(pathsA.end(), shared.begin(), shared.end());
    pathsB.insert(pathsB.end(), shared.begin(), shared.end());
    std::thread first(pc, "pc-a", pathsA, std::ref(a));
    std::thread second(pc, "pc-b", pathsB, std::ref(b));
    first.join();
    second.join();
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(a.added + a.unchanged, 17);
    EXPECT_EQ(b.added + b.unchanged, 19);
    // Each shared record was added by one PC; the other found it there.
    EXPECT_EQ(a.added + b.added, 24);

    // Read back on a thread of its own too: a Qt SQL connection made on a thread leaves Qt's
    // data of that thread behind until the thread ends, and the test's own thread never ends.
    std::optional<std::vector<FoundRecord>> all;
    std::string error;
    std::thread([&] {
        RecordLibrary library(lib_->location(), "pc-a");
        if (library.open()) all = library.find({});
        error = library.error();
    }).join();
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->size(), 24u);
    for (const FoundRecord& f : *all)
        if (f.serialnumber[0] != 'B') {
            EXPECT_EQ(f.host, "pc-a") << "this PC's place first";
        }
}

INSTANTIATE_TEST_SUITE_P(Engines, ManyWritersTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(test::engineName(info.param));
                         });

// This runs on PostgreSQL alone, since it needs a server that can end a session. Nine files in
// batches of four make batches of 4, 4 and 1, so losing the connection after the first leaves five
// files not added.
TEST(LostConnectionTest, KeepsTheCommittedBatchesAndCountsTheRest) {
    test::TestLibrary lib(LibraryEngine::PostgreSQL);
    if (!lib.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
        GTEST_SKIP() << lib.skipReason();
    }
    fs::create_directories(lib.dir().path() / "r");
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i) {
        paths.push_back(lib.dir().file("r/" + std::to_string(i) + ".tst-lumo"));
        ASSERT_TRUE(test::writeRecord(paths.back(), {.serial = "L-" + std::to_string(i)}));
    }
    RecordLibrary library(lib.location());
    AddOptions options;
    options.batchSize = 4;
    // The server drops the connection after the first batch was committed.
    options.progress = [&](std::size_t done, std::size_t) {
        // The value must equal batchSize, so that the cut falls just after a commit.
        if (done == 4)
            lib.adminExec(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                lib.location().database + "'");
    };
    const AddSummary s = addToLibrary(library, paths, options);
    EXPECT_EQ(s.added, 4);
    EXPECT_EQ(s.notAdded, 5);
    EXPECT_NE(s.error.find("The record library server " + lib.location().name()), std::string::npos)
        << s.error;

    // Nothing committed was lost, and the next add catches up.
    RecordLibrary again(lib.location());
    // A new RecordLibrary brings a new connection. The four committed records are recognised as
    // unchanged, not added twice.
    const AddSummary next = addToLibrary(again, paths, AddOptions{});
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.unchanged, 4);
    EXPECT_EQ(next.added, 5);
}

TEST(UnreachableServerTest, NamesTheServer) {
    // Port 1 on the local machine normally has no listener, so the connection is refused without
    // waiting on a network.
    LibraryLocation where = *parseLibraryUrl("postgresql://lumo@127.0.0.1:1/lumo").location;
    RecordLibrary library(where);
    EXPECT_FALSE(library.open());
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // driver's own reason open.
    EXPECT_EQ(library.error().rfind("The record library server postgresql://lumo@127.0.0.1:1/lumo "
                                    "cannot be reached: ",
                                    0),
              0u)
        << library.error();
}

} // namespace
} // namespace lumo
