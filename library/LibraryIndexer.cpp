#include "library/LibraryIndexer.h"

#include "core/AtomicFile.h"
#include "core/PathJoin.h"
#include "records/RecordFileScan.h"
#include "records/luTest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

namespace lumo {
namespace fs = std::filesystem;

namespace {

// The stamp is taken before the file is read. If the file changes in between, the older stamp is
// stored, differs from the file's at the next run, and the file is read again.
struct Candidate {
    std::string path;
    FileStamp stamp;
};

// What a worker makes of one file: everything the writer keeps of it, made off the writer.
struct Decoded {
    bool ok = false;
    std::string reason;
    RecordToPut put;
};

// The files named, and the record files of the folders named; a path that is not there, or
// a folder that cannot be listed, is a problem.
void collect(const std::vector<std::string>& paths, std::vector<std::string>& files,
             std::vector<AddProblem>& problems) {
    std::vector<std::string> present;
    for (const std::string& given : paths) {
        const std::string path = absoluteNormalPath(given);
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (ec || !fs::exists(st))
            problems.push_back({path, ec ? systemErrorText(ec.value()) : "no such file or folder"});
        else
            present.push_back(path);
    }
    RecordFileScan scan = scanRecordFiles(present);
    for (ScanProblem& p : scan.problems)
        problems.push_back({std::move(p.path), std::move(p.reason)});
    files = std::move(scan.files);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

// Whether a path's bytes read as UTF-8: the library keeps paths as text, and a name in
// another encoding would come back as a file that is not there.
bool isUtf8Path(const std::string& path) {
    // fromUtf8 puts U+FFFD in place of bytes it cannot read, so the way back differs: a lone byte
    // E9 returns as the three bytes EF BF BD.
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

Decoded decodeFile(const Candidate& file, const RecordSettings& settings,
                   const std::map<std::string, EditChanges>& changes) {
    const std::string& path = file.path;
    Decoded d;
    d.put.path = path;
    if (!isUtf8Path(path)) {
        d.reason = "its name is not UTF-8 text, which the library cannot keep (rename it)";
        return d;
    }
    std::string why;
    const auto bytes = readWholeFile(path, kMaxReadBytes, why);
    if (!bytes) {
        d.reason = why;
        return d;
    }
    luTest record;
    if (!record.loadFromBytes(*bytes, path, settings)) {
        d.reason = "not a record file, or a damaged one";
        return d;
    }
    d.put.stamp = file.stamp;
    d.put.record = indexRecord(record);
    d.put.hash = recordContentHash(*bytes);
    d.put.curveTexts.reserve(d.put.record.tests.size());
    for (const IndexedTest& t : d.put.record.tests)
        d.put.curveTexts.push_back(curveText(t.curve));
    const auto edit = changes.find(path);
    if (edit != changes.end()) d.put.edit = edit->second;
    d.ok = true;
    return d;
}

// Decodes the batch on `threads` threads; each thread takes the next file not yet taken.
std::vector<Decoded> decodeBatch(const std::vector<Candidate>& batch,
                                 const RecordSettings& settings,
                                 const std::map<std::string, EditChanges>& changes,
                                 unsigned threads) {
    std::vector<Decoded> out(batch.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < batch.size(); i = next++)
            out[i] = decodeFile(batch[i], settings, changes);
    };
    const unsigned n = std::min<unsigned>(threads, static_cast<unsigned>(batch.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return out;
}

// One batch in one transaction; false with the library's error when it was not kept.
bool writeBatch(RecordLibrary& library, const std::vector<Decoded>& decoded, AddSummary& counted) {
    std::vector<const RecordToPut*> records;
    records.reserve(decoded.size());
    for (const Decoded& d : decoded) {
        if (d.ok) {
            records.push_back(&d.put);
            continue;
        }
        counted.problems.push_back({d.put.path, d.reason});
        ++counted.unreadable;
    }
    if (!library.beginBatch()) return false;
    const auto outcomes = library.putRecords(records);
    if (!outcomes) return false;
    for (const RecordLibrary::AddOutcome outcome : *outcomes) {
        switch (outcome) {
        case RecordLibrary::AddOutcome::Added:
            ++counted.added;
            break;
        case RecordLibrary::AddOutcome::Updated:
            ++counted.updated;
            break;
        case RecordLibrary::AddOutcome::Unchanged:
            ++counted.unchanged;
            break;
        }
    }
    return library.commitBatch();
}

constexpr int kDeadlockRetries = 4;

// A short pause, longer at each try and a little different for each writer, so two writers
// that crossed do not cross again in step.
std::chrono::milliseconds deadlockPause(int retry) {
    thread_local std::minstd_rand jitter(std::random_device{}());
    return std::chrono::milliseconds(100 * retry + static_cast<int>(jitter() % 100));
}

} // namespace

EditChanges editChangesOf(const std::string& path, std::vector<std::string> lines) {
    const auto bytes = readWholeFile(path);
    return {bytes ? recordContentHash(*bytes) : std::string(), std::move(lines)};
}

std::string recordContentHash(std::string_view bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

AddSummary addToLibrary(RecordLibrary& library, const std::vector<std::string>& paths,
                        const AddOptions& options) {
    AddSummary s;
    std::vector<std::string> files;
    collect(paths, files, s.problems);
    s.unreadable = static_cast<int>(s.problems.size());
    if (!library.open()) {
        s.error = library.error();
        s.notAdded = static_cast<int>(files.size());
        return s;
    }
    const auto known = library.stamps();
    if (!known) {
        s.error = library.error();
        s.notAdded = static_cast<int>(files.size());
        return s;
    }
    // The places are kept by their absolute paths.
    std::map<std::string, EditChanges> changes;
    for (const auto& [path, edit] : options.changes)
        changes[absoluteNormalPath(path)] = edit;

    std::vector<Candidate> changed;
    for (const std::string& path : files) {
        const FileStamp stamp = stampOf(path);
        if (!stamp.exists) {
            std::error_code ec;
            (void)fs::file_size(path, ec);
            s.problems.push_back({path, ec ? systemErrorText(ec.value()) : "cannot be read"});
            ++s.unreadable;
            continue;
        }
        const auto at = known->find(path);
        if (at != known->end() && sameSizeAndTime(at->second, stamp) && !changes.count(path)) {
            ++s.unchanged;
            continue;
        }
        changed.push_back({path, stamp});
    }

    const unsigned threads =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t batchSize = std::max<std::size_t>(1, options.batchSize);
    // The batch after the one being written is decoded meanwhile, on the workers.
    auto batchAt = [&](std::size_t from) {
        return std::vector<Candidate>(changed.begin() + static_cast<std::ptrdiff_t>(from),
                                      changed.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                            changed.size(), from + batchSize)));
    };
    auto decodeAt = [&](std::size_t from) {
        return std::async(std::launch::async, [&, from] {
            return decodeBatch(batchAt(from), options.settings, changes, threads);
        });
    };
    std::future<std::vector<Decoded>> next;
    if (!changed.empty()) next = decodeAt(0);
    for (std::size_t from = 0; from < changed.size(); from += batchSize) {
        if (options.aborted && options.aborted()) {
            s.aborted = true;
            s.notAdded += static_cast<int>(changed.size() - from);
            break;
        }
        const std::vector<Decoded> decoded = next.get();
        if (from + batchSize < changed.size()) next = decodeAt(from + batchSize);
        AddSummary counted;
        bool ok = writeBatch(library, decoded, counted);
        // Two PCs adding the same records in another order may cross on the server: it ends
        // one of them, which goes through once the other is done.
        for (int retry = 1; !ok && retry <= kDeadlockRetries &&
                            library.failure() == RecordLibrary::Failure::Deadlock;
             ++retry) {
            library.rollbackBatch();
            std::this_thread::sleep_for(deadlockPause(retry));
            counted = AddSummary{};
            ok = writeBatch(library, decoded, counted);
        }
        if (!ok) {
            // Nothing of this batch was kept; the batches before it were.
            library.rollbackBatch();
            s.error = library.error();
            for (std::size_t i = from; i < changed.size(); ++i)
                if (i >= from + decoded.size() || decoded[i - from].ok) ++s.notAdded;
            s.unreadable += counted.unreadable;
            s.problems.insert(s.problems.end(), counted.problems.begin(), counted.problems.end());
            break;
        }
        s.added += counted.added;
        s.updated += counted.updated;
        s.unchanged += counted.unchanged;
        s.unreadable += counted.unreadable;
        s.problems.insert(s.problems.end(), counted.problems.begin(), counted.problems.end());
        if (options.progress) options.progress(from + decoded.size(), changed.size());
    }
    return s;
}

} // namespace lumo
