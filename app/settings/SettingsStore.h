#pragma once
// Where the user's settings live. The programs use the QSettings store (the profile
// "Corlith-inc"/"LUMO"); tests use the in-memory store so nothing touches a real profile.

#include <map>
#include <optional>
#include <string>

namespace lumo {

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // nullopt when the value is absent or cannot be read as the asked type.
    virtual std::optional<std::string> readString(const std::string& section,
                                                  const std::string& key) const = 0;
    virtual std::optional<int> readInt(const std::string& section,
                                       const std::string& key) const = 0;
    virtual void writeString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual void writeInt(const std::string& section, const std::string& key, int value) = 0;

    std::string getString(const std::string& section, const std::string& key,
                          const std::string& fallback = {}) const {
        return readString(section, key).value_or(fallback);
    }
    int getInt(const std::string& section, const std::string& key, int fallback) const {
        return readInt(section, key).value_or(fallback);
    }

    // Binary values (list column widths). The bytes travel in a string; a store that has a
    // binary form of its own overrides these.
    virtual std::optional<std::string> readBytes(const std::string& section,
                                                 const std::string& key) const {
        return readString(section, key);
    }
    virtual void writeBytes(const std::string& section, const std::string& key,
                            const std::string& bytes) {
        writeString(section, key, bytes);
    }
};

// Values kept in memory, by "section/key". Strings and ints share one map, as in a profile
// where a value has one stored form.
class MemorySettingsStore : public SettingsStore {
  public:
    std::optional<std::string> readString(const std::string& section,
                                          const std::string& key) const override;
    std::optional<int> readInt(const std::string& section, const std::string& key) const override;
    void writeString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void writeInt(const std::string& section, const std::string& key, int value) override;

    bool contains(const std::string& section, const std::string& key) const {
        return values_.count(section + "/" + key) != 0;
    }

  private:
    std::map<std::string, std::string> values_;
};

} // namespace lumo
