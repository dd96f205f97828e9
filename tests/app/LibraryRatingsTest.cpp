// A batch's assessor on a team server: every record of a batch assessed on several threads
// reads its CT's rating, each thread on a connection of its own rather than one a record.

#include "app/settings/LibraryRatings.h"
#include "library/RatingStore.h"
#include "records/CtRating.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace lumo {
namespace {

TEST(LibraryAssessorServer, EachWorkerThreadAssessesOnOneConnection) {
    test::TestLibrary server(LibraryEngine::PostgreSQL);
    if (!server.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << server.skipReason();
        GTEST_SKIP() << server.skipReason();
    }
    const luTest record = test::buildRecord({.serial = "SN-1"});
    {
        RecordLibrary library(server.location());
        ASSERT_TRUE(library.open()) << library.error();
        std::string error;
        const auto rating = ratingFromWords({"class=C400"}, error);
        ASSERT_TRUE(rating) << error;
        ASSERT_TRUE(RatingStore(library).set("Voltran", "SN-1", *rating, "alice"))
            << library.error();
    }
    test::ServerSession session(server.location());
    const std::string sessions =
        "SELECT sessions FROM pg_stat_database WHERE datname = current_database()";
    // The count once no other connection of the library is left, its last one's closing
    // counted.
    auto settledSessions = [&] {
        long long last = -1;
        for (int i = 0; i < 300; ++i) {
            const long long others =
                session.number("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                               "current_database() AND pid <> pg_backend_pid()");
            const long long now = session.number(sessions);
            if (others == 0 && now == last) return now;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    };
    const long long before = settledSessions();
    ASSERT_GE(before, 0);

    constexpr int kThreads = 3, kRecordsEach = 4;
    std::atomic<int> assessed{0};
    {
        const auto assess = libraryAssessor(server.location());
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < kRecordsEach; ++i)
                    if (assess(record)) ++assessed;
            });
        for (std::thread& w : workers)
            w.join();
    }
    EXPECT_EQ(assessed, kThreads * kRecordsEach);
    EXPECT_EQ(settledSessions() - before, kThreads);
}

} // namespace
} // namespace lumo
