#pragma once
// Faults the simulated device can be asked to show on its replies.

#include "tools/lumo-devsim/DeviceEngine.h"

#include <string>
#include <vector>

namespace lumo::sim {

struct Faults {
    char onlyFor = 0;     // apply to replies of this command letter only (0: all)
    bool silent = false;  // send nothing
    int delayMs = 0;      // wait before a reply starts
    long cutAfter = -1;   // send only the first N bytes of a reply (-1: all)
    int garbageLines = 0; // lines of noise before a reply
    int bytesPerSecond =
        0; // pace the output like a slow line (1920 ~ 19200 baud); 0: as fast as possible
};

// The bytes a reply becomes under the faults (timing aside: delay and pace are the link's).
std::string applyFaults(const Faults& f, const Reply& r, unsigned& noiseSeed);

bool faultApplies(const Faults& f, const Reply& r);

} // namespace lumo::sim
