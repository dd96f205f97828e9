#pragma once
// The main window's caption: the shown file with a mark for unsaved changes, the
// application's title, and the device that answered last ("feeder4.tst-lumo* – LUMO
// [Connected Device: LUMO-M400X]"). One function makes it, whoever reports a change.

#include <string>

namespace lumo {

// The application's title, the whole caption while no file is shown and no device answered.
inline constexpr const char* kApplicationTitle = "LUMO";

// fileName: the shown record's path or name (only its last part shows); empty when no record
// is shown. modified: the record has changes not saved yet ("*" after the name).
// connectedModel: the model that answered the last version query ("LUMO-M400X"); empty when
// no device answered or the last one stopped answering.
// neverWritten: the record has no file yet (a run whose record could not be written): "(not
// saved)" follows its name.
std::string WindowCaption(const std::string& fileName, bool modified,
                          const std::string& connectedModel, bool neverWritten = false);

// The caption's name of a device model type (the model table's: "LUMO-M400X"; the first
// model's for a type no model has).
std::string connectedModelName(int modelType);

} // namespace lumo
