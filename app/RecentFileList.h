#pragma once
// The recent-file list of the File menu: the newest first, at most a fixed number of
// entries, kept in the profile section "Recent File List" as "File1", "File2", ...

#include "app/settings/SettingsStore.h"

#include <string>
#include <vector>

namespace lumo {

class RecentFileList {
  public:
    explicit RecentFileList(int size) : size_(size) {}

    void Read(const SettingsStore& store);
    void Write(SettingsStore& store) const;
    // Moves the path to the front (adding it when new) and drops what no longer fits.
    void Add(const std::string& path);
    void Remove(int index);

    const std::vector<std::string>& files() const { return files_; }
    int size() const { return size_; }

    static constexpr const char* kSection = "Recent File List";

  private:
    int size_;
    std::vector<std::string> files_;
};

} // namespace lumo
