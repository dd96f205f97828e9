// Every version of a record kept, on each engine: an edited file is a new version of its
// record with its time and user, the searches and histories see the latest only, an edit's
// changes are told, and a file gone goes with its versions.

#include "library/RecordVersions.h"
#include "core/AtomicFile.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

class RecordVersionsTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
        path_ = (lib_->dir().path() / "a.tst-lumo").string();
    }
    // Writes the record and adds it as user, with what an edit changed; the add's outcome
    // counts.
    AddSummary put(RecordLibrary& library, const test::RecordSpec& spec, const std::string& user,
                   const std::vector<std::string>& changes = {}) {
        EXPECT_TRUE(test::writeRecord(path_, spec));
        return add(library, user, changes.empty() ? EditChanges{} : editChangesOf(path_, changes));
    }
    AddSummary add(RecordLibrary& library, const std::string& user, const EditChanges& edit) {
        library.user = user;
        AddOptions options;
        options.threads = 1;
        if (!edit.lines.empty()) options.changes[path_] = edit;
        return addToLibrary(library, {path_}, options);
    }
    std::unique_ptr<test::TestLibrary> lib_;
    std::string path_;
};

TEST_P(RecordVersionsTest, AnEditedFileKeepsEveryVersionAndTheSearchesSeeTheLatest) {
    RecordLibrary library(lib_->location());
    ASSERT_TRUE(library.open()) << library.error();
    EXPECT_EQ(put(library, {.station = "Riverside"}, "alice").added, 1);
    // The window's add of a save may read the file before the edit's changes are handed: the
    // next add, with them, gives them to the version of the content they made, stamp unchanged.
    EXPECT_EQ(put(library, {.station = "Hillside"}, "bob").updated, 1);
    const EditChanges edit = editChangesOf(path_, {"station: Riverside \u2192 Hillside"});
    EXPECT_EQ(add(library, "bob", edit).unchanged, 1);
    // Changes made for another content are not told of this one.
    EXPECT_EQ(add(library, "bob", {"0123", {"comment: stray"}}).unchanged, 1);
    RecordVersions versions(library);

    auto kept = versions.of(path_);
    ASSERT_TRUE(kept) << library.error();
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ((*kept)[0].user, "alice");
    EXPECT_EQ((*kept)[1].user, "bob");
    EXPECT_NE((*kept)[0].hash, (*kept)[1].hash);
    EXPECT_FALSE((*kept)[0].time.empty());
    EXPECT_TRUE((*kept)[0].changes.empty());
    EXPECT_EQ((*kept)[1].changes, std::vector<std::string>{"station: Riverside \u2192 Hillside"});
    // Each version's content stays readable, the first one's as it was.
    const auto first = versions.content((*kept)[0]);
    ASSERT_TRUE(first) << library.error();
    EXPECT_EQ(first->station, "Riverside");
    ASSERT_EQ(first->tests.size(), 1u);
    EXPECT_FALSE(first->tests[0].curve.empty());
    EXPECT_EQ(versions.content((*kept)[1])->station, "Hillside");

    const auto found = library.find({});
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].station, "Hillside");
    EXPECT_TRUE(library.find({.station = "riverside"})->empty());
    EXPECT_EQ(library.history("Voltran", "CT-1001")->size(), 1u);
    EXPECT_EQ(library.recordCount("Voltran", "CT-1001"), 1);

    // Back to the first content: a third version, the first record the latest again.
    EXPECT_EQ(put(library, {.station = "Riverside"}, "carol").updated, 1);
    kept = versions.of(path_);
    ASSERT_EQ(kept->size(), 3u);
    EXPECT_EQ((*kept)[2].hash, (*kept)[0].hash);
    EXPECT_EQ(library.find({})->at(0).station, "Riverside");
    EXPECT_EQ(library.recordCount("Voltran", "CT-1001"), 1);

    // A prune keeps the earlier versions of a file still there, and forgets those of a file
    // gone, with the file.
    ASSERT_TRUE(library.prune([](const std::string&) { return false; })) << library.error();
    EXPECT_EQ(versions.of(path_)->size(), 3u);
    ASSERT_TRUE(library.prune([](const std::string&) { return true; })) << library.error();
    EXPECT_TRUE(versions.of(path_)->empty());
    EXPECT_EQ(library.holdsRecords(), std::optional<bool>(false));
}

// The edit notes of many contents at once, as a CT's history asks for them: each content gets
// the edits at its place up to it, this PC's place before another PC's.
TEST_P(RecordVersionsTest, EditNotesOfManyContentsAtOnce) {
    RecordLibrary here(lib_->location()), other(lib_->location(), "other-pc");
    ASSERT_TRUE(here.open()) << here.error();
    const std::string b = (lib_->dir().path() / "b.tst-lumo").string();
    auto hashOf = [](const std::string& path) { return recordContentHash(*readWholeFile(path)); };
    EXPECT_EQ(put(here, {.station = "Riverside"}, "alice").added, 1);
    const std::string first = hashOf(path_);
    EXPECT_EQ(
        put(here, {.station = "Hillside"}, "bob", {"station: Riverside \u2192 Hillside"}).updated,
        1);
    const std::string edited = hashOf(path_);
    // Another PC keeps the edited content at a place of its own, with another edit.
    ASSERT_TRUE(test::writeRecord(b, {.station = "Hillside"}));
    AddOptions options;
    options.changes[b] = editChangesOf(b, {"comment: elsewhere"});
    EXPECT_EQ(addToLibrary(other, {b}, options).unchanged, 1);
    ASSERT_TRUE(test::writeRecord(b, {.station = "Lakeside"}));
    EXPECT_EQ(addToLibrary(here, {b}, AddOptions{}).added, 1);
    const std::string unedited = hashOf(b);

    const auto notes = RecordVersions(here).editNotes({first, edited, unedited, "no such content"});
    ASSERT_TRUE(notes) << here.error();
    ASSERT_EQ(notes->size(), 1u);
    ASSERT_EQ(notes->count(edited), 1u);
    ASSERT_EQ(notes->at(edited).size(), 1u);
    EXPECT_NE(notes->at(edited)[0].find("by bob: station: Riverside"), std::string::npos)
        << notes->at(edited)[0];
    const auto there = RecordVersions(other).editNotes(std::vector<std::string>{edited});
    ASSERT_TRUE(there) << other.error();
    ASSERT_EQ(there->count(edited), 1u);
    EXPECT_NE(there->at(edited).back().find("comment: elsewhere"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordVersionsTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace lumo
