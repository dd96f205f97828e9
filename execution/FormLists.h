#pragma once
// The drop-down lists the plan editor and the record editor share, as plain data: the
// entries a list holds and which one is selected, so a dialog binds a combo box to it one to
// one and a command-line editor drives the same state without widgets.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// A drop-down list: its entry texts and the selected index (-1: nothing selected).
struct ChoiceList {
    std::vector<std::string> entries;
    int selected = -1;

    // The selected entry's text; empty when nothing is selected.
    std::string selectedText() const {
        if (selected < 0 || selected >= static_cast<int>(entries.size())) return {};
        return entries[static_cast<std::size_t>(selected)];
    }
    // Selects the entry equal to text, adding it at the end first when the list lacks it.
    void selectOrAdd(std::string_view text) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == text) {
                selected = static_cast<int>(i);
                return;
            }
        entries.emplace_back(text);
        selected = static_cast<int>(entries.size()) - 1;
    }
};

// Every row's excitation voltage list as a form opens: "50", "200", "1200" with "200" chosen.
inline ChoiceList defaultVoltageList() {
    return ChoiceList{{"50", "200", "1200"}, 1};
}

// The "Knee Point Marker" list; index = knee type - 1.
inline constexpr std::array<std::string_view, 3> kKneeMarkerEntries = {"IEEE 30 deg", "IEEE 45 deg",
                                                                       "IEC 10/50"};

// The "Frequency" list of the record editor; index = the record's frequency code.
inline constexpr std::array<std::string_view, 2> kFrequencyEntries = {"60 Hz", "50 Hz"};

// The secondary nameplate box of every row before a plan or record fills it.
inline constexpr std::string_view kDefaultSecondaryText = "5";

} // namespace lumo
