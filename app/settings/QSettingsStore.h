#pragma once
// The user's profile through QSettings("Corlith-inc", "LUMO"): an INI file under the user's
// config folder on Linux, the registry on Windows. Sections map to QSettings groups.

#include "app/settings/SettingsStore.h"

#include <memory>

class QSettings;

namespace lumo {

class QSettingsStore : public SettingsStore {
  public:
    // Looks at the profile's files first: when one of them is there but is no regular file
    // (a FIFO would block the read, and the write at exit, for ever), the settings of this run
    // are the defaults, kept in memory and never written, and problem() says why.
    QSettingsStore();
    ~QSettingsStore() override;

    std::optional<std::string> readString(const std::string& section,
                                          const std::string& key) const override;
    std::optional<int> readInt(const std::string& section, const std::string& key) const override;
    void writeString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void writeInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::string> readBytes(const std::string& section,
                                         const std::string& key) const override;
    void writeBytes(const std::string& section, const std::string& key,
                    const std::string& bytes) override;
    // Writes pending changes to the profile now.
    void sync();

    // Why the profile is not used ("The settings file F is not a regular file: ..."); empty
    // when it is.
    const std::string& problem() const { return problem_; }

    // The message for the first of the profile's files (the user's and the system's, the
    // program's and the organisation's) that exists but is not a regular file; empty when none.
    static std::string unusableSettingsFile();

  private:
    std::unique_ptr<QSettings> settings_;
    std::string problem_;
    MemorySettingsStore defaults_; // this run's settings when the profile cannot be used
};

} // namespace lumo
