// The CT ratings a library keeps, on each engine: one rating a CT by its identity, seen alike
// by every PC, the last change winning with its time and user; a PC's own ratings file taken
// in once; a stored library of the version before upgraded in place.

#include "library/RatingStore.h"
#include "library/RecordLibrary.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

CtRating ratingOf(const std::vector<std::string>& words) {
    std::string error;
    const auto r = ratingFromWords(words, error);
    EXPECT_TRUE(r) << error;
    return r.value_or(CtRating{});
}

class RatingStoreTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
    }
    std::unique_ptr<test::TestLibrary> lib_;
};

// Two PCs on one library: a rating one sets, by the plate as one engineer typed it, is the
// rating the other finds by the plate as another typed it; the later change wins whole and
// says when and by whom.
TEST_P(RatingStoreTest, TwoPcsSeeOneRatingTheLastChangeWinning) {
    RecordLibrary first(lib_->location(), "pc-one"), second(lib_->location(), "pc-two");
    ASSERT_TRUE(first.open()) << first.error();
    ASSERT_TRUE(second.open()) << second.error();
    RatingStore one(first), two(second);

    ASSERT_TRUE(one.set("CT Works", "SN-0041 04",
                        ratingOf({"class=C400", "fulltap=X1-X5", "rct.X1-X5=0.3"}), "alice"))
        << first.error();
    auto seen = two.find("ct works", "sn004104");
    ASSERT_TRUE(seen) << second.error();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(ratingWords((*seen)->rating),
              (std::vector<std::string>{"class=C400", "fulltap=X1-X5", "rct.X1-X5=0.3"}));
    EXPECT_EQ((*seen)->manufacturer, "CT Works");
    EXPECT_EQ((*seen)->changedBy, "alice");
    EXPECT_EQ((*seen)->changedAt.size(), std::string("2027-01-05 03:10:00 UTC").size());
    EXPECT_EQ(ratingChangeText(**seen), "set " + (*seen)->changedAt + " by alice");

    ASSERT_TRUE(two.set("CT WORKS", "sn004104", ratingOf({"class=5P20 15VA"}), "bob"));
    seen = one.find("CT Works", "SN-0041 04");
    ASSERT_TRUE(seen && *seen);
    EXPECT_EQ(ratingWords((*seen)->rating), (std::vector<std::string>{"class=5P20 15VA"}));
    EXPECT_EQ((*seen)->changedBy, "bob");
    EXPECT_EQ((*seen)->manufacturer, "CT Works") << "the first typing names the CT";
    EXPECT_EQ(one.all()->size(), 1u);

    // Another CT, a blank serial number, a rating with a problem.
    EXPECT_FALSE(one.find("CT Works", "SN004105").value());
    EXPECT_FALSE(one.find("CT Works", "  ").value());
    EXPECT_FALSE(one.set("CT Works", " ", ratingOf({"class=C400"}), "alice"));
    EXPECT_NE(first.error().find("the serial number is blank"), std::string::npos) << first.error();
    CtRating bad = ratingOf({"class=C400"});
    bad.rctOhms["X9-X9"] = 1;
    EXPECT_FALSE(one.set("CT Works", "SN004105", bad, "alice"));

    EXPECT_EQ(two.clear("ct works", "SN 0041-04"), std::optional<bool>(true));
    EXPECT_EQ(one.clear("CT Works", "SN004104"), std::optional<bool>(false));
    EXPECT_TRUE(one.all()->empty());
}

// A PC's own file goes in once: a CT the library rates keeps the library's rating, and a
// rating cleared later does not come back from the file at the next start.
TEST_P(RatingStoreTest, APcsRatingsAreTakenInOnce) {
    RecordLibrary library(lib_->location(), "pc-one");
    ASSERT_TRUE(library.open()) << library.error();
    RatingStore store(library);
    ASSERT_TRUE(store.set("Acme", "A1", ratingOf({"class=C800"}), "alice"));
    const std::vector<KeptRating> file = {
        {"Acme", "A1", ratingOf({"class=C200"}), "2026-01-01 00:00:00 UTC", "carol"},
        {"Acme", "A2", ratingOf({"class=T200", "isn=1"}), "2026-01-01 00:00:00 UTC", "carol"},
    };
    EXPECT_EQ(store.importOnce("pc-one:/home/carol/ct-ratings.json", file), 1);
    EXPECT_EQ(ratingWords(store.find("acme", "a1").value()->rating),
              (std::vector<std::string>{"class=C800"}));
    EXPECT_EQ(store.find("acme", "a2").value()->changedBy, "carol");
    ASSERT_TRUE(store.clear("Acme", "A2").value());
    EXPECT_EQ(store.importOnce("pc-one:/home/carol/ct-ratings.json", file), 0);
    EXPECT_FALSE(store.find("acme", "a2").value());
    // Another PC's file is its own.
    EXPECT_EQ(store.importOnce("pc-two:/home/dave/ct-ratings.json", file), 1);
}

// A row another program wrote with a setting this one does not know is named, not dropped
// or taken for no rating.
TEST_P(RatingStoreTest, ARatingThatDoesNotReadIsNamed) {
    RecordLibrary library(lib_->location());
    ASSERT_TRUE(library.open()) << library.error();
    RatingStore store(library);
    ASSERT_TRUE(store.set("Acme", "A1", ratingOf({"class=C800"}), "alice"));
    // Written past the store, as a later version might.
    const QString name = QStringLiteral("rating-raw");
    {
        const LibraryLocation& l = lib_->location();
        QSqlDatabase db = QSqlDatabase::addDatabase(
            GetParam() == LibraryEngine::SQLite ? "QSQLITE" : "QPSQL", name);
        db.setDatabaseName(QString::fromStdString(
            GetParam() == LibraryEngine::SQLite ? l.sqlitePath : l.database));
        db.setHostName(QString::fromStdString(l.host));
        db.setPort(l.port);
        db.setUserName(QString::fromStdString(l.user));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("UPDATE ct_ratings SET rating = 'class=C800\nwarp=9'"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_FALSE(store.find("Acme", "A1"));
    EXPECT_NE(library.error().find("\"warp=9\": unknown setting"), std::string::npos)
        << library.error();
}

INSTANTIATE_TEST_SUITE_P(Engines, RatingStoreTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return test::engineName(info.param); });

// A library file kept as the version before wrote it: upgraded in place, its records kept,
// ratings kept in it from then on.
TEST(SqliteRatingStoreTest, UpgradesAStoredLibraryOfTheVersionBefore) {
    test::TempDir dir;
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    fs::copy_file(LUMO_LIBRARY_TEST_DATA "/library-v3.sqlite", where.sqlitePath);
    {
        RecordLibrary library(where);
        ASSERT_TRUE(library.open()) << library.error();
        EXPECT_EQ(library.history("CT works", "SN004104")->size(), 2u);
        EXPECT_EQ(library.find({})->size(), 4u);
        RatingStore store(library);
        ASSERT_TRUE(store.set("CT Works", "SN004104", ratingOf({"class=C400"}), "alice"));
    }
    RecordLibrary again(where);
    ASSERT_TRUE(again.open()) << again.error();
    EXPECT_EQ(RatingStore(again).find("ct works", "sn-0041 04").value()->changedBy, "alice");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stored-v3");
    db.setDatabaseName(QString::fromStdString(where.sqlitePath));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT version FROM lumo_library") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 4);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("stored-v3");
}

} // namespace
} // namespace lumo
