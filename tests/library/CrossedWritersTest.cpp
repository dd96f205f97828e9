// Two PCs whose adds cross on the server (each holds a record the other is about to keep):
// the server ends one of them with "deadlock detected", and that batch is tried again instead
// of failing the add. The driver's own warnings about the ended batch stay off the terminal.

#include "library/IndexedRecord.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtGlobal>

#include <future>
#include <mutex>

namespace lumo {
namespace {

// Qt's messages while it lives, as the terminal would get them.
class QtMessages {
  public:
    QtMessages() {
        std::lock_guard lock(mutex_);
        sink_ = &messages_;
        previous_ = qInstallMessageHandler(record);
    }
    ~QtMessages() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex_);
        sink_ = nullptr;
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex_);
        if (sink_) sink_->push_back(message.toStdString());
    }
    static inline std::mutex mutex_;
    static inline std::vector<std::string>* sink_ = nullptr;
    std::vector<std::string> messages_;
    QtMessageHandler previous_ = nullptr;
};

struct Kept {
    std::string hash;
    IndexedRecord record;
};

Kept keptForm(const test::RecordSpec& spec) {
    luTest r = test::buildRecord(spec);
    const std::string bytes = r.fileBytes();
    return {QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                     QCryptographicHash::Sha256)
                .toHex()
                .toStdString(),
            indexRecord(r)};
}

TEST(CrossedWritersTest, ADeadlockedBatchIsTriedAgain) {
    test::TestLibrary lib(LibraryEngine::PostgreSQL);
    if (!lib.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
        GTEST_SKIP() << lib.skipReason();
    }
    const test::RecordSpec one{.serial = "X-1"}, two{.serial = "X-2"};
    const std::string first = lib.dir().file("1.tst-lumo"), second = lib.dir().file("2.tst-lumo");
    ASSERT_TRUE(test::writeRecord(first, one));
    ASSERT_TRUE(test::writeRecord(second, two));
    const QtMessages qt;

    // The other PC keeps the second record and has not committed yet.
    RecordLibrary other(lib.location(), "pc-b");
    ASSERT_TRUE(other.open()) << other.error();
    ASSERT_TRUE(other.beginBatch());
    const Kept k1 = keptForm(one), k2 = keptForm(two);
    ASSERT_TRUE(other.putRecord("/b/2.tst-lumo", {}, k2.hash, k2.record));

    // This PC keeps the first, then waits for the other's second ...
    auto adding = std::async(std::launch::async, [&lib, first, second] {
        RecordLibrary library(lib.location(), "pc-a");
        AddOptions options;
        options.threads = 1;
        return addToLibrary(library, {first, second}, options);
    });
    test::ServerSession watcher(lib.location());
    ASSERT_GT(watcher.lockWaiter(), 0);
    // ... while the other goes on to the first: the two wait for each other. The server ends
    // this PC's batch (it waited first), so the other's keeps and commits.
    const auto crossed = other.putRecord("/b/1.tst-lumo", {}, k1.hash, k1.record);
    ASSERT_TRUE(crossed) << other.error();
    ASSERT_TRUE(other.commitBatch()) << other.error();

    const AddSummary s = adding.get();
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.unchanged, 2) << "both records were there when the batch went through";
    EXPECT_EQ(s.notAdded, 0);
    RecordLibrary check(lib.location(), "pc-a");
    ASSERT_TRUE(check.open()) << check.error();
    const auto found = check.find({.serial = "X-"});
    ASSERT_TRUE(found) << check.error();
    ASSERT_EQ(found->size(), 2u);
    for (const FoundRecord& f : *found)
        EXPECT_EQ(f.host, "pc-a") << "this PC's place of each record was kept";
    for (const std::string& m : qt.messages())
        EXPECT_EQ(m.find("Unable to free statement"), std::string::npos) << m;
}

} // namespace
} // namespace lumo
