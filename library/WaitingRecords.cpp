#include "library/WaitingRecords.h"

#include "core/AtomicFile.h"
#include "core/DataFolder.h"
#include "core/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace lumo {
namespace {

// One line a file: the library's name, a tab, the path. A tab, a line break or a backslash in
// a path is written as \t, \n or \\, so any name a file system allows reads back. The lines
// after it that hold no tab are what its edits changed: "edit: " and a change, one a line,
// and "edit-hash: " and the hash of the content the last edit made. A list written before
// changes were kept has none of them; a reader of that time skips them (a line without a tab
// names nothing to send to it), so it sends the files and only their changes are lost.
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

constexpr std::string_view kChangeLine = "edit: ";
constexpr std::string_view kHashLine = "edit-hash: ";

// What more edits changed goes after what the earlier ones did; the content is the last's.
void addChanges(EditChanges& kept, const EditChanges& more) {
    if (more.lines.empty()) return;
    kept.hash = more.hash;
    kept.lines.insert(kept.lines.end(), more.lines.begin(), more.lines.end());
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
    // The entry the change lines that follow belong to (none after a line of another form).
    Entry* owner = nullptr;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string::npos && owner) {
            if (line.starts_with(kChangeLine)) {
                owner->edit.lines.push_back(unescaped(line.substr(kChangeLine.size())));
                continue;
            }
            if (line.starts_with(kHashLine)) {
                owner->edit.hash = unescaped(line.substr(kHashLine.size()));
                continue;
            }
        }
        // A line cut short by a crash, or not of this form, names nothing to send.
        owner = nullptr;
        if (tab == std::string::npos || tab + 1 == line.size()) continue;
        entries.push_back({unescaped(line.substr(0, tab)), unescaped(line.substr(tab + 1)), {}});
        owner = &entries.back();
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
    for (const Entry& e : entries) {
        text += escaped(e.library) + '\t' + escaped(e.path) + '\n';
        for (const std::string& line : e.edit.lines)
            text += std::string(kChangeLine) + escaped(line) + '\n';
        if (!e.edit.lines.empty() && !e.edit.hash.empty())
            text += std::string(kHashLine) + escaped(e.edit.hash) + '\n';
    }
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

std::vector<WaitingRecord> WaitingRecords::records() {
    std::vector<Entry> entries;
    std::vector<WaitingRecord> out;
    if (file_.empty() || !read(entries)) return out;
    std::map<std::string, std::size_t> at;
    for (Entry& e : entries) {
        if (e.library != library_) continue;
        const auto [it, fresh] = at.emplace(e.path, out.size());
        if (fresh)
            out.push_back({std::move(e.path), std::move(e.edit)});
        else
            addChanges(out[it->second].edit, e.edit);
    }
    return out;
}

bool WaitingRecords::keep(const std::vector<std::string>& paths) {
    std::vector<WaitingRecord> records;
    for (const std::string& p : paths)
        records.push_back({p, {}});
    return keepWithChanges(records);
}

bool WaitingRecords::keepWithChanges(const std::vector<WaitingRecord>& records) {
    if (records.empty()) return true;
    return change([&](std::vector<Entry>& entries) {
        std::map<std::string, Entry*> waiting;
        for (Entry& e : entries)
            if (e.library == library_) waiting.emplace(e.path, &e);
        // The entries of files not yet waiting go at the end, after the loop (so the places
        // kept above stay good).
        std::vector<Entry> added;
        std::map<std::string, std::size_t> addedAt;
        bool changed = false;
        for (const WaitingRecord& r : records) {
            if (r.path.empty()) continue;
            if (const auto it = waiting.find(r.path); it != waiting.end()) {
                changed = changed || !r.edit.lines.empty();
                addChanges(it->second->edit, r.edit);
            } else if (const auto a = addedAt.find(r.path); a != addedAt.end()) {
                addChanges(added[a->second].edit, r.edit);
            } else {
                addedAt.emplace(r.path, added.size());
                added.push_back({library_, r.path, {}});
                addChanges(added.back().edit, r.edit);
            }
        }
        changed = changed || !added.empty();
        entries.insert(entries.end(), added.begin(), added.end());
        return changed;
    });
}

bool WaitingRecords::removeSent(const std::vector<WaitingRecord>& sent) {
    std::map<std::string, EditChanges> sentChanges;
    for (const WaitingRecord& r : sent)
        addChanges(sentChanges[r.path], r.edit);
    return change([&](std::vector<Entry>& entries) {
        std::vector<Entry> left;
        bool changed = false;
        for (Entry& e : entries) {
            const auto it = e.library == library_ ? sentChanges.find(e.path) : sentChanges.end();
            if (it == sentChanges.end()) {
                left.push_back(std::move(e));
                continue;
            }
            changed = true;
            const std::vector<std::string>& went = it->second.lines;
            std::vector<std::string>& lines = e.edit.lines;
            // Edited again while it was sent: what that edit changed still has to go.
            if (lines.size() > went.size() && std::equal(went.begin(), went.end(), lines.begin())) {
                lines.erase(lines.begin(),
                            lines.begin() + static_cast<std::ptrdiff_t>(went.size()));
                left.push_back(std::move(e));
            }
        }
        entries.swap(left);
        return changed;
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
