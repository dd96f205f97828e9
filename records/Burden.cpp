/*
 * Turns a burden typed as text into a request, and a request into an impedance in ohms for a given
 * secondary current. parseBurden tries the IEEE names first and then reads an amount with an
 * optional power factor; burdenImpedance converts the request to ohms, and vectorEmf adds the
 * winding resistance to find the voltage behind a current. Nothing here keeps state between calls.
 */
#include "records/Burden.h"

#include "core/CFormat.h"
#include "records/CtRating.h"

#include <array>
#include <cmath>

namespace lumo {
namespace {

struct StandardBurden {
    // ohms is the magnitude of the impedance, not its resistance: B-1 is 1 ohm at pf 0.5, so 0.5 +
    // j0.866 ohm.
    const char* name;
    double ohms, pf;
};

// IEEE C57.13's standard burdens: metering (B-0.1 ... B-1.8, pf 0.9), relaying (B-1 ... B-8,
// pf 0.5) and the electronic burdens (E-0.04, E-0.2, resistive).
constexpr std::array<StandardBurden, 11> kStandardBurdens = {{{"B-0.1", 0.1, 0.9},
                                                              {"B-0.2", 0.2, 0.9},
                                                              {"B-0.5", 0.5, 0.9},
                                                              {"B-0.9", 0.9, 0.9},
                                                              {"B-1.8", 1.8, 0.9},
                                                              {"B-1", 1.0, 0.5},
                                                              {"B-2", 2.0, 0.5},
                                                              {"B-4", 4.0, 0.5},
                                                              {"B-8", 8.0, 0.5},
                                                              {"E-0.04", 0.04, 1.0},
                                                              {"E-0.2", 0.2, 1.0}}};

constexpr const char* kBurdenForms =
    "a burden in VA (15VA or 15VA@0.8), an IEEE standard burden (B-0.1, B-0.2, B-0.5, B-0.9, "
    "B-1.8, B-1, B-2, B-4, B-8, E-0.04, E-0.2) or ohms (0.5 or 0.5@0.9)";

std::string upper(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (c != ' ' && c != '\t') out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return out;
}

} // namespace

double ratedBurdenPowerFactor(double va) {
    return va < kResistiveBelowVa ? 1.0 : kRatedBurdenPowerFactor;
}

std::optional<BurdenRequest> ieeeStandardBurden(std::string_view name) {
    std::string n = upper(name);
    // The hyphen may be left out: "b1.8" becomes "B-1.8" before the lookup.
    if (n.size() > 1 && n[1] != '-') n.insert(1, "-");
    for (const StandardBurden& b : kStandardBurdens)
        if (n == b.name) return BurdenRequest{BurdenRequest::Unit::Ohms, b.ohms, b.pf, b.name};
    return std::nullopt;
}

std::optional<BurdenRequest> parseBurden(std::string_view text, std::string& error) {
    const std::string t = upper(text);
    // The message quotes the text as typed, not the upper-cased copy. On success error is left
    // untouched, so callers should test the result, not the string.
    const auto refuse = [&](const std::string& why) -> std::optional<BurdenRequest> {
        error = "burden \"" + std::string(text) + "\": " + why;
        return std::nullopt;
    };
    if (t.empty()) return refuse(std::string("expected ") + kBurdenForms);
    if (t[0] == 'B' || t[0] == 'E') {
        if (auto b = ieeeStandardBurden(t)) return b;
        return refuse(std::string("not an IEEE standard burden; expected ") + kBurdenForms);
    }
    const auto at = t.find('@');
    std::string amount = t.substr(0, at);
    std::optional<double> pf;
    if (at != std::string::npos) {
        pf = parseRatingNumber(std::string_view(t).substr(at + 1));
        if (!pf || *pf < 0 || *pf > 1) return refuse("the power factor after @ is from 0 to 1");
    }
    BurdenRequest r;
    if (amount.size() > 2 && amount.compare(amount.size() - 2, 2, "VA") == 0) {
        r.unit = BurdenRequest::Unit::VoltAmperes;
        amount.resize(amount.size() - 2);
    }
    const auto v = parseRatingNumber(amount);
    if (!v || *v < 0) return refuse(std::string("expected ") + kBurdenForms);
    r.value = *v;
    if (r.unit == BurdenRequest::Unit::VoltAmperes) {
        // Without an @ part the default for VA depends on the amount, while plain ohms count as
        // purely resistive.
        r.pf = pf.value_or(ratedBurdenPowerFactor(*v));
        r.text = cformat("%g VA at pf %g", *v, r.pf);
    } else {
        r.pf = pf.value_or(1.0);
        r.text = cformat("%g \u03a9 at pf %g", *v, r.pf);
    }
    return r;
}

std::complex<double> BurdenImpedance::z() const {
    // 0.5 ohm at pf 0.9 gives 0.45 + j0.218 ohm. The max keeps the root real if pf comes out
    // slightly above 1.
    return {ohms * pf, ohms * std::sqrt(std::max(0.0, 1 - pf * pf))};
}

BurdenImpedance burdenImpedance(const BurdenRequest& request, double isn) {
    BurdenImpedance b;
    b.pf = request.pf;
    // VA = I² x Z, so 15 VA is 0.6 ohm at 5 A but 15 ohm at 1 A. A VA request needs a nonzero isn;
    // an ohms request ignores it.
    b.ohms = request.unit == BurdenRequest::Unit::VoltAmperes ? request.value / (isn * isn)
                                                              : request.value;
    b.text = cformat("%.3f \u03a9 at pf %.2f", b.ohms, b.pf);
    if (!request.text.empty()) b.text += " (" + request.text + ")";
    return b;
}

double vectorEmf(double amps, double rctOhms, double burdenOhms, double pf) {
    const BurdenImpedance b{burdenOhms, pf, {}};
    // The winding resistance adds to the real part only, before the magnitude is taken: 100 A
    // through 0.3 ohm and 0.5 ohm at pf 0.9 gives 100 x |0.75 + j0.218| = 78.1 V, where adding the
    // magnitudes would give 80 V.
    return amps * std::abs(rctOhms + b.z());
}

} // namespace lumo
