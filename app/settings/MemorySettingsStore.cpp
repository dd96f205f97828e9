/*
 * Holds each value as text in one map under "section/key", so an int written by writeInt reads
 * back as a string and a text of digits reads back as an int. A later write under the same key
 * replaces the earlier value, whichever type it had.
 */
#include "app/settings/SettingsStore.h"

#include <charconv>

namespace lumo {

std::optional<std::string> MemorySettingsStore::readString(const std::string& section,
                                                           const std::string& key) const {
    const auto it = values_.find(section + "/" + key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int> MemorySettingsStore::readInt(const std::string& section,
                                                const std::string& key) const {
    const auto text = readString(section, key);
    if (!text) return std::nullopt;
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The number must fill the whole text: "12" gives 12, while "12x", " 12", an empty text or a
    // number too large for int gives nullopt.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

void MemorySettingsStore::writeString(const std::string& section, const std::string& key,
                                      const std::string& value) {
    values_[section + "/" + key] = value;
}

void MemorySettingsStore::writeInt(const std::string& section, const std::string& key, int value) {
    values_[section + "/" + key] = std::to_string(value);
}

} // namespace lumo
