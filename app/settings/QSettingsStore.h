#pragma once
// The user's profile through QSettings("Corlith-inc", "LUMO"): an INI file under the user's
// config folder on Linux, the registry on Windows. Sections map to QSettings groups.

#include "app/settings/SettingsStore.h"

#include <memory>

class QSettings;

namespace lumo {

class QSettingsStore : public SettingsStore {
  public:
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

  private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace lumo
