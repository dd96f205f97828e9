/*
 * Turns a mixed list of files and folders into one list, in the order given. Folders are searched
 * to the bottom and filtered by name; a path that is not a folder passes through unfiltered, so
 * the list can hold names that are not records.
 */
#include "records/RecordFileScan.h"

#include "core/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lumo {
namespace fs = std::filesystem;

namespace {

bool endsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    // The length test above must come first: without it this start could lie before the beginning
    // of s.
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The record files under folder, in name order.
void walk(const fs::path& folder, RecordFileScan& scan) {
    std::vector<std::string> found;
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path here = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path path = it->path();
            std::error_code typeEc;
            // Links to folders are not entered, so a link back to a parent cannot make the walk
            // endless.
            if (it->is_directory(typeEc) && !it->is_symlink(typeEc))
                pending.push_back(path);
            else if (isRecordFileName(path.filename().string()) && it->is_regular_file(typeEc))
                found.push_back(path.string());
        }
        // A listing that fails is noted and the walk goes on, keeping what was already found.
        if (ec) scan.problems.push_back({here.string(), systemErrorText(ec.value())});
    }
    std::sort(found.begin(), found.end());
    scan.files.insert(scan.files.end(), found.begin(), found.end());
}

} // namespace

bool isRecordFileName(std::string_view path) {
    return endsWithNoCase(path, ".tst-lumo") || endsWithNoCase(path, ".test");
}

RecordFileScan scanRecordFiles(const std::vector<std::string>& paths) {
    RecordFileScan scan;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec))
            walk(path, scan);
        else
            scan.files.push_back(path);
    }
    return scan;
}

} // namespace lumo
