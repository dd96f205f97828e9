#pragma once
// The open-file dialog for a plan file ("Test Plan (*.plan)"), starting in the given folder.
// It leaves the process's current folder as it was (a run's record goes to the record folder).

#include <optional>
#include <string>

class QWidget;

namespace lumo {

// The chosen file, or nothing when the user cancelled.
std::optional<std::string> askPlanFile(QWidget* parent, const std::string& folder);

} // namespace lumo
