#pragma once
// What a record's sister units in the record library say of it, for the job report's table:
// its outlying figures in a line ("X1-X5 knee per turn -8.00 % from the median of 5 sister
// units (z -12.10)"; library/SisterUnits.h), nothing when none is an outlier, for a CT the
// library does not know, or a record it does not hold. The window and lumo-cli share it.

#include "records/RecordSettings.h"

#include <map>
#include <string>
#include <vector>

namespace lumo {

class RecordLibrary;
class luTest;

// The outliers of the record read from file (the library finds it by its path or content).
std::string sisterFlag(RecordLibrary& library, const luTest& record, const std::string& file);

// The outliers of record files, read with settings; files without one are left out.
std::map<std::string, std::string> sisterFlags(RecordLibrary& library,
                                               const std::vector<std::string>& files,
                                               const RecordSettings& settings);

} // namespace lumo
