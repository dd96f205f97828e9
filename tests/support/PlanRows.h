#pragma once
// One row of a test plan, for tests that build plans by hand.

#include "records/luTestPlan.h"

#include <string>

namespace lumo::test {

// tapIndex: 0 = X1-X2 ... 9 = X4-X5; testType: the kTest* bits; volts: the excitation range.
inline PlanTest planRow(int tapIndex, int testType, double primary, double secondary, double volts,
                        const std::string& note = {}) {
    PlanTest r;
    r.nTapConnection = tapIndex;
    r.uTestType = testType;
    r.nNamePlateNum = primary;
    r.fNamePlateDen = secondary;
    r.fVoltageRange = volts;
    r.szTestNote = note;
    return r;
}

} // namespace lumo::test
