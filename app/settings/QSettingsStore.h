#pragma once
// The user's profile through QSettings("Corlith-inc", "LUMO"): an INI file under the user's
// config folder on Linux, the registry on Windows. Sections map to QSettings groups.

#include "SettingsStore.h"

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

  private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace lumo
