// Speed of the record library: indexing 500 record files, a search over 10,000 records, the
// history of a CT with 20 records among them, and of a CT with 50 records in a library of
// 100,000.

#include "library/CtHistory.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "library/SisterUnits.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace lumo {
namespace {

std::uint8_t bcdByte(int v) {
    return static_cast<std::uint8_t>((v / 10) * 16 + v % 10);
}

test::RecordSpec specNumber(int i) {
    test::RecordSpec s;
    s.serial = "CT-" + std::to_string(i);
    s.company = i % 3 ? "Northfield Utility" : "South Grid";
    s.month = bcdByte(1 + i % 12);
    s.day = bcdByte(1 + i % 28);
    s.year = bcdByte(i % 30);
    s.taps = {1, 2, 3, 4, 5};
    return s;
}

void BM_Index500Records(benchmark::State& state) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "records");
    for (int i = 0; i < 500; ++i)
        test::writeRecord(dir.file("records/" + std::to_string(i) + ".tst-lumo"), specNumber(i));
    int round = 0;
    for (auto _ : state) {
        LibraryLocation where;
        where.sqlitePath = dir.file("library" + std::to_string(++round) + ".sqlite");
        RecordLibrary library(where);
        const AddSummary s = addToLibrary(library, {dir.file("records")}, AddOptions{});
        if (s.added != 500) state.SkipWithError("not every record was added");
    }
}
BENCHMARK(BM_Index500Records)->Unit(benchmark::kMillisecond);

// A library of 10,000 records written straight from records built in memory (the indexing
// of files is measured above); CT "CT-HIST" has 20 of them.
class LargeLibrary {
  public:
    LargeLibrary() {
        where_.sqlitePath = dir_.file("large.sqlite");
        RecordLibrary library(where_);
        library.open();
        const IndexedRecord base = indexRecord(test::buildRecord(specNumber(0)));
        library.beginBatch();
        for (int i = 0; i < 10000; ++i) {
            IndexedRecord r = base;
            const test::RecordSpec s = specNumber(i);
            r.serialnumber = i < 20 ? "CT-HIST" : s.serial;
            r.company = s.company;
            r.testDate = std::to_string(1990 + i % 30) + "-05-14";
            library.putRecord(dir_.file(std::to_string(i) + ".tst-lumo"), {i, i}, std::to_string(i),
                              r);
        }
        library.commitBatch();
    }
    const LibraryLocation& where() const { return where_; }

  private:
    test::TempDir dir_;
    LibraryLocation where_;
};

const LargeLibrary& largeLibrary() {
    static LargeLibrary large;
    return large;
}

void BM_Find10000Records(benchmark::State& state) {
    RecordLibrary library(largeLibrary().where());
    library.open();
    for (auto _ : state) {
        const auto found =
            library.find({.serial = "ct-99", .company = "north", .from = "2000-01-01"});
        benchmark::DoNotOptimize(found->size());
    }
}
BENCHMARK(BM_Find10000Records)->Unit(benchmark::kMillisecond);

void BM_HistoryOfACtWith20Records(benchmark::State& state) {
    const LibraryLocation& where = largeLibrary().where(); // made before the timing
    for (auto _ : state) {
        // Opening the library is part of opening a history in the window.
        RecordLibrary library(where);
        library.open();
        const auto history =
            ctHistory(*library.history("Voltran", "CT-HIST"), *library.limits()).records;
        if (history.size() != 20) state.SkipWithError("the CT's records are not all there");
        benchmark::DoNotOptimize(history.data());
    }
}
BENCHMARK(BM_HistoryOfACtWith20Records)->Unit(benchmark::kMillisecond);

// A team's library of 100,000 records (25,000 CTs of 20 manufacturers, tested every few
// years), in a SQLite file or on the PostgreSQL server the tests use (LUMO_TEST_PG_URL, as
// scripts/test starts one); CT "SN-HIST-50" of "Voltran" has 50 of them, two taps each,
// device-shaped curves of 32 points. Written straight from records built in memory.
class HundredThousandRecords {
  public:
    static constexpr int kRecords = 100000, kOfTheCt = 50;
    explicit HundredThousandRecords(LibraryEngine engine) : library_(engine) {
        if (!library_.ready()) return;
        RecordLibrary library(library_.location());
        if (!library.open()) {
            error_ = library.error();
            return;
        }
        IndexedRecord other = indexRecord(test::buildRecord({.deviceShaped = true}));
        const IndexedRecord ours =
            indexRecord(test::buildRecord({.taps = {2, 5}, .deviceShaped = true}));
        // Batches of a size a real add would write.
        constexpr int kBatch = 5000;
        std::vector<RecordToPut> batch(kBatch);
        std::vector<const RecordToPut*> batchOf;
        for (int from = 0; from < kRecords && error_.empty(); from += kBatch) {
            batchOf.clear();
            for (int i = from; i < from + kBatch; ++i) {
                const bool ct = i % (kRecords / kOfTheCt) == 0;
                RecordToPut& put = batch[static_cast<std::size_t>(i - from)];
                put.record = ct ? ours : other;
                put.record.manufacturer = ct ? "Voltran" : "Maker " + std::to_string(i % 20);
                put.record.serialnumber =
                    ct ? "SN-HIST-50" : "SN-" + std::to_string(100000 + i / 4);
                put.record.testDate = std::to_string(1975 + i % 50) + "-05-14";
                put.path = library_.dir().file(std::to_string(i) + ".tst-lumo");
                put.stamp.exists = true;
                put.stamp.size = put.stamp.mtime = i;
                put.hash = "h" + std::to_string(i);
                batchOf.push_back(&put);
            }
            if (!library.beginBatch() || !library.putRecords(batchOf) || !library.commitBatch())
                error_ = library.error();
        }
    }
    // Why the library is not there (no server for PostgreSQL); empty when it is.
    std::string unavailable() const { return library_.ready() ? error_ : library_.skipReason(); }
    const LibraryLocation& where() const { return library_.location(); }

  private:
    test::TestLibrary library_;
    std::string error_;
};

// The library of 100,000 records on each engine, made once (before the timing of the first
// benchmark that reads it).
const HundredThousandRecords& hundredThousand(LibraryEngine engine) {
    if (engine == LibraryEngine::SQLite) {
        static const HundredThousandRecords sqlite(LibraryEngine::SQLite);
        return sqlite;
    }
    static const HundredThousandRecords server(LibraryEngine::PostgreSQL);
    return server;
}

// What CT History reads for a CT before it shows: the library opened, the CT's records and
// tests, the limits, the CTs possibly the same, every test matched and compared.
void BM_HistoryOfACtWith50RecordsIn100000(benchmark::State& state, LibraryEngine engine) {
    const HundredThousandRecords& large = hundredThousand(engine);
    if (const std::string why = large.unavailable(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::size_t tests = 0, points = 0;
    for (auto _ : state) {
        RecordLibrary library(large.where());
        std::string error;
        const auto read = readCtHistory(library, "VOLTRAN", "sn hist 50", "", error);
        if (!read || read->history.records.size() != HundredThousandRecords::kOfTheCt) {
            state.SkipWithError("the CT's records are not all there");
            break;
        }
        tests = points = 0;
        for (const HistoryEntry& e : read->history.records)
            for (const HistoryTest& t : e.tests) {
                ++tests;
                points += t.test.curve.size();
            }
        benchmark::DoNotOptimize(read->history.lines.data());
    }
    state.counters["libraryRecords"] = HundredThousandRecords::kRecords;
    state.counters["ctRecords"] = HundredThousandRecords::kOfTheCt;
    state.counters["tests"] = static_cast<double>(tests);
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK_CAPTURE(BM_HistoryOfACtWith50RecordsIn100000, SQLite, LibraryEngine::SQLite)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryOfACtWith50RecordsIn100000, PostgreSQL, LibraryEngine::PostgreSQL)
    ->Unit(benchmark::kMillisecond);

// lumo-cli library sisters of a CT whose manufacturer has 5,000 records of its model in the
// library of 100,000, one a unit: the CT's records, its model's records with their curves, and
// every sister unit scored.
void BM_SisterUnitsAmong5000In100000(benchmark::State& state) {
    const HundredThousandRecords& large = hundredThousand(LibraryEngine::SQLite);
    std::size_t sisters = 0;
    for (auto _ : state) {
        RecordLibrary library(large.where());
        std::string error;
        const auto units = readSisterUnits(library, "Maker 3", "SN-100000", error);
        if (!units || units->taps.empty()) {
            state.SkipWithError(units ? "the CT has no tap to compare" : error.c_str());
            break;
        }
        sisters = units->taps[0].sisters.size();
        benchmark::DoNotOptimize(units->taps.data());
    }
    state.counters["libraryRecords"] = HundredThousandRecords::kRecords;
    state.counters["sisterUnits"] = static_cast<double>(sisters);
}
BENCHMARK(BM_SisterUnitsAmong5000In100000)->Unit(benchmark::kMillisecond);

// lumo-cli library find by serial number in a library of 100,000 records, in date order.
void BM_FindBySerialIn100000(benchmark::State& state, LibraryEngine engine) {
    const HundredThousandRecords& large = hundredThousand(engine);
    if (const std::string why = large.unavailable(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    RecordLibrary library(large.where());
    if (!library.open()) {
        state.SkipWithError(library.error().c_str());
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const auto rows = library.find({.serial = "sn-hist-50"});
        if (!rows || rows->size() != HundredThousandRecords::kOfTheCt) {
            state.SkipWithError(rows ? ("found " + std::to_string(rows->size())).c_str()
                                     : "the search failed");
            break;
        }
        found = rows->size();
    }
    state.counters["libraryRecords"] = HundredThousandRecords::kRecords;
    state.counters["records"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_FindBySerialIn100000, SQLite, LibraryEngine::SQLite)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindBySerialIn100000, PostgreSQL, LibraryEngine::PostgreSQL)
    ->Unit(benchmark::kMillisecond);

// lumo-cli library add of a folder of record files (five tests each) into a new library, on
// each engine: decoding on every core, writing in batches.
void BM_AddRecordFiles(benchmark::State& state, LibraryEngine engine) {
    const int count = static_cast<int>(state.range(0));
    static std::map<int, std::unique_ptr<test::TempDir>> folders; // made before the timing
    std::unique_ptr<test::TempDir>& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<test::TempDir>();
        std::filesystem::create_directories(folder->path() / "records");
        for (int i = 0; i < count; ++i)
            if (!test::writeRecord(folder->file("records/" + std::to_string(i) + ".tst-lumo"),
                                   specNumber(i))) {
                state.SkipWithError("the record files cannot be written");
                return;
            }
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<test::TestLibrary> fresh(std::in_place, engine);
        if (!fresh->ready()) {
            state.SkipWithError(fresh->skipReason().c_str());
            break;
        }
        std::optional<RecordLibrary> library(std::in_place, fresh->location());
        state.ResumeTiming();
        const AddSummary s = addToLibrary(*library, {folder->file("records")}, AddOptions{});
        state.PauseTiming();
        if (s.added != count) {
            state.SkipWithError(("added " + std::to_string(s.added) + " of " +
                                 std::to_string(count) + ": " + s.error)
                                    .c_str());
            break;
        }
        library.reset();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = count;
    state.counters["recordsPerSecond"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_AddRecordFiles, SQLite, LibraryEngine::SQLite)
    ->Arg(20000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AddRecordFiles, PostgreSQL, LibraryEngine::PostgreSQL)
    ->Arg(20000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace lumo

int main(int argc, char** argv) {
    // Qt SQL loads its drivers through the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
