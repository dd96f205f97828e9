#include "records/AccuracyLimits.h"

#include "core/CFormat.h"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

// C57.13: a relaying class holds 10 % ratio error from rated current to 20 x rated.
constexpr double kRelayingErrorPercent = 10;
constexpr double kRelayingTopPercent = 2000;
// C57.13: a metering class's limits at 10 % of rated current are twice those at 100 %.
constexpr double kMeteringLowPercent = 10;
// IEC 61869-2 Table 205: at rated current, 5P holds 1 % and 60 minutes, 10P 3 %.
constexpr double kRatio5P = 1, kPhase5P = 60, kRatio10P = 3;

bool near(double a, double b) {
    return std::fabs(a - b) < 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

std::string PointLimit::text() const {
    std::string out;
    const auto add = [&](const std::string& s) {
        if (!out.empty()) out += ", ";
        out += s;
    };
    if (ratioPercent) add(cformat("\u00b1%g %%", *ratioPercent));
    if (phaseMinutes) add(cformat("\u00b1%g min", *phaseMinutes));
    if (composite) add(cformat("composite %g %%", *composite));
    if (ieeeMetering) add(cformat("TCF \u00b1%g %%", *ieeeMetering));
    return out;
}

bool PointLimit::holds(double ratioError, double phase) const {
    const double slack = 1e-9;
    if (ratioPercent && std::fabs(ratioError) > *ratioPercent + slack) return false;
    if (phaseMinutes && std::fabs(phase) > *phaseMinutes + slack) return false;
    if (ieeeMetering && (std::fabs(ratioError) > *ieeeMetering + slack ||
                         std::fabs(phase / 26 - ratioError) > *ieeeMetering + slack))
        return false;
    return true;
}

std::vector<double> accuracyPercents(const CtClass& cls) {
    std::vector<double> p = {1, 5, 20, 100, 120, 200};
    switch (cls.kind) {
    case CtClassKind::P:
        p.push_back(cls.alf * 100);
        break;
    case CtClassKind::C:
    case CtClassKind::K:
    case CtClassKind::T:
        p.push_back(kRelayingTopPercent);
        break;
    case CtClassKind::Metering:
        p.push_back(kMeteringLowPercent);
        break;
    case CtClassKind::PX:
    case CtClassKind::X:
        break;
    }
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end(), near), p.end());
    return p;
}

PointLimit pointLimit(const CtClass& cls, double percent) {
    PointLimit L;
    switch (cls.kind) {
    case CtClassKind::C:
    case CtClassKind::K:
    case CtClassKind::T:
        if (percent >= 100 - 1e-9 && percent <= kRelayingTopPercent + 1e-9)
            L.ratioPercent = kRelayingErrorPercent;
        break;
    case CtClassKind::P:
        if (near(percent, 100)) {
            L.ratioPercent = cls.compositePercent == 5 ? kRatio5P : kRatio10P;
            if (cls.compositePercent == 5) L.phaseMinutes = kPhase5P;
        }
        if (near(percent, cls.alf * 100)) L.composite = cls.compositePercent;
        break;
    case CtClassKind::Metering:
        if (near(percent, 100))
            L.ieeeMetering = cls.accuracyPercent;
        else if (near(percent, kMeteringLowPercent))
            L.ieeeMetering = 2 * cls.accuracyPercent;
        break;
    case CtClassKind::PX:
    case CtClassKind::X:
        break;
    }
    return L;
}

ClassOvercurrent classOvercurrent(const CtClass& cls) {
    if (cls.kind == CtClassKind::P) return {cls.alf, static_cast<double>(cls.compositePercent)};
    return {};
}

} // namespace lumo
