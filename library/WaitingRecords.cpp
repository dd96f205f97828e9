#include "library/WaitingRecords.h"

#include "core/AtomicFile.h"
#include "core/DataFolder.h"
#include "core/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>

namespace lumo {
namespace {

// One line a file: the library's name, a tab, the path. A tab, a line break or a backslash in
// a path is written as \t, \n or \\, so any name a file system allows reads back.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

// Another program holds the list for as long as it takes to rewrite a small file.
constexpr int kLockWaitMs = 5000;

} // namespace

WaitingRecords::WaitingRecords(std::string file, std::string library)
    : file_(std::move(file)), library_(std::move(library)) {}

bool WaitingRecords::read(std::vector<Entry>& entries) {
    entries.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return true;
    std::string why;
    const auto text = readWholeFile(file_, kMaxReadBytes, why);
    if (!text) {
        error_ =
            "The list of records waiting for the team library " + file_ + " cannot be read: " + why;
        return false;
    }
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        const auto tab = line.find('\t');
        // A line cut short by a crash, or not of this form, names nothing to send.
        if (tab == std::string::npos || tab + 1 == line.size()) continue;
        entries.push_back({unescaped(line.substr(0, tab)), unescaped(line.substr(tab + 1))});
    }
    return true;
}

bool WaitingRecords::write(const std::vector<Entry>& entries) {
    std::error_code ec;
    if (entries.empty()) {
        std::filesystem::remove(file_, ec);
        if (!ec) return true;
        error_ = "The list of records waiting for the team library " + file_ +
                 " cannot be removed: " + ec.message();
        return false;
    }
    std::string text;
    for (const Entry& e : entries)
        text += escaped(e.library) + '\t' + escaped(e.path) + '\n';
    const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (!writeFileAtomic(file_, text)) {
        error_ = "The list of records waiting for the team library " + file_ +
                 " cannot be written: " + systemErrorText(errno);
        return false;
    }
    return true;
}

template <class Change> bool WaitingRecords::change(Change&& changeEntries) {
    // changeEntries returns whether it changed anything; an unchanged list is not rewritten.
    if (file_.empty()) {
        error_ = "There is no folder for the list of records waiting for the team library "
                 "(neither XDG_DATA_HOME nor HOME is set)";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    FileLock lock;
    if (!lock.acquire(file_ + ".lock", kLockWaitMs)) {
        error_ = "The list of records waiting for the team library " + file_ +
                 " cannot be changed: " + lock.why();
        return false;
    }
    std::vector<Entry> entries;
    if (!read(entries)) return false;
    if (!changeEntries(entries)) return true;
    return write(entries);
}

std::vector<std::string> WaitingRecords::list() {
    std::vector<Entry> entries;
    std::vector<std::string> out;
    if (file_.empty() || !read(entries)) return out;
    std::set<std::string> seen;
    for (const Entry& e : entries)
        if (e.library == library_ && seen.insert(e.path).second) out.push_back(e.path);
    return out;
}

bool WaitingRecords::keep(const std::vector<std::string>& paths) {
    if (paths.empty()) return true;
    return change([&](std::vector<Entry>& entries) {
        std::set<std::string> waiting;
        for (const Entry& e : entries)
            if (e.library == library_) waiting.insert(e.path);
        bool changed = false;
        for (const std::string& p : paths)
            if (!p.empty() && waiting.insert(p).second) {
                entries.push_back({library_, p});
                changed = true;
            }
        return changed;
    });
}

bool WaitingRecords::remove(const std::vector<std::string>& paths) {
    const std::set<std::string> sent(paths.begin(), paths.end());
    return change([&](std::vector<Entry>& entries) {
        return std::erase_if(entries, [&](const Entry& e) {
                   return e.library == library_ && sent.count(e.path);
               }) != 0;
    });
}

std::string defaultWaitingRecordsFile() {
    return lumoDataFile("team-library-queue.txt");
}

std::string waitingRecordsText(std::size_t count) {
    return count == 1 ? "1 record waits for the team library (server not reachable)"
                      : std::to_string(count) +
                            " records wait for the team library (server not reachable)";
}

} // namespace lumo
