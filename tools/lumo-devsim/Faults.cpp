/*
 * Turns a reply into the bytes for the line: nothing when silenced, else noise lines and then the
 * reply, with the cut made last so that noise counts towards it.
 */
#include "tools/lumo-devsim/Faults.h"

namespace lumo::sim {

bool faultApplies(const Faults& f, const Reply& r) {
    return f.onlyFor == 0 || f.onlyFor == r.command;
}

std::string applyFaults(const Faults& f, const Reply& r, unsigned& seed) {
    if (!faultApplies(f, r)) return r.bytes;
    if (f.silent) return {};
    std::string out;
    for (int i = 0; i < f.garbageLines; ++i) {
        // Printable noise, never a line the protocol would act on.
        std::string line;
        const int len = 8 + static_cast<int>(seed % 40);
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Characters run from '$' to '_', so noise holds no '#', space or lower-case letter.
            line.push_back(static_cast<char>('#' + 1 + (seed >> 16) % 60));
        }
        out += line + "\r\n";
    }
    out += r.bytes;
    if (f.cutAfter >= 0 && static_cast<std::size_t>(f.cutAfter) < out.size())
        out.resize(static_cast<std::size_t>(f.cutAfter));
    return out;
}

} // namespace lumo::sim
