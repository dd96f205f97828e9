/*
 * Keeps the recent paths in memory, newest first, and copies them to and from numbered entries of
 * the settings store. Changes made by adding or removing reach the store only through a later
 * write.
 */
#include "app/RecentFileList.h"

#include <algorithm>

namespace lumo {

void RecentFileList::Read(const SettingsStore& store) {
    files_.clear();
    for (int i = 1; i <= size_; ++i) {
        const std::string f = store.getString(kSection, "File" + std::to_string(i));
        // Blank entries are skipped, so the list closes up over gaps.
        if (!f.empty()) files_.push_back(f);
    }
}

void RecentFileList::Write(SettingsStore& store) const {
    for (int i = 1; i <= size_; ++i) {
        const auto n = static_cast<std::size_t>(i - 1);
        // Slots past the end are written empty, or entries dropped from the list would return on
        // the next read.
        store.writeString(kSection, "File" + std::to_string(i), n < files_.size() ? files_[n] : "");
    }
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    // Erasing first keeps a path from appearing twice: adding C to A, B, C gives C, A, B.
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
    files_.insert(files_.begin(), path);
    if (files_.size() > static_cast<std::size_t>(size_))
        files_.resize(static_cast<std::size_t>(size_));
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < files_.size())
        files_.erase(files_.begin() + index);
}

} // namespace lumo
