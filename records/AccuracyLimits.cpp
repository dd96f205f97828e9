/*
 * Sets which error limits apply to a CT class and at which currents, and tests computed errors
 * against them. accuracyPercents gives the sorted currents a table needs rows for, and pointLimit
 * turns one of those percentages back into a PointLimit. The two must agree, since a limit set at
 * a single current is seen only if that current is in the list. Both find an IEC measuring class
 * through the same table row.
 */
#include "records/AccuracyLimits.h"

#include "core/CFormat.h"

#include <algorithm>
#include <array>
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

// IEC 61869-2 Tables 201 (0.1 ... 1 at 5, 20, 100 and 120 %), 202 (0.2S, 0.5S at 1, 5, 20, 100
// and 120 %) and 203 (3 and 5 at 50 and 120 %): ratio error in percent, phase in minutes.
struct MeasuringRow {
    double cls;
    bool s;
    // The three arrays run in parallel by index. A phase of 0 means the row sets no phase limit.
    std::array<double, 5> percents, ratio, phase; // 0 ends a row's currents
};
constexpr std::array<MeasuringRow, 8> kMeasuringTable = {{
    {0.1, false, {5, 20, 100, 120, 0}, {0.4, 0.2, 0.1, 0.1, 0}, {15, 8, 5, 5, 0}},
    {0.2, false, {5, 20, 100, 120, 0}, {0.75, 0.35, 0.2, 0.2, 0}, {30, 15, 10, 10, 0}},
    {0.5, false, {5, 20, 100, 120, 0}, {1.5, 0.75, 0.5, 0.5, 0}, {90, 45, 30, 30, 0}},
    {1, false, {5, 20, 100, 120, 0}, {3, 1.5, 1, 1, 0}, {180, 90, 60, 60, 0}},
    {0.2, true, {1, 5, 20, 100, 120}, {0.75, 0.35, 0.2, 0.2, 0.2}, {30, 15, 10, 10, 10}},
    {0.5, true, {1, 5, 20, 100, 120}, {1.5, 0.75, 0.5, 0.5, 0.5}, {90, 45, 30, 30, 30}},
    {3, false, {50, 100, 120, 0, 0}, {3, 3, 3, 0, 0}, {0, 0, 0, 0, 0}},
    {5, false, {50, 100, 120, 0, 0}, {5, 5, 5, 0, 0}, {0, 0, 0, 0, 0}},
}};

// The extended-range flag must match too, or 0.2 and 0.2S would share a row. Null means the table
// has no such class, and callers then add no currents and no limits.
const MeasuringRow* measuringRow(const CtClass& cls) {
    for (const MeasuringRow& r : kMeasuringTable)
        if (std::fabs(r.cls - cls.accuracyPercent) < 1e-9 && r.s == cls.extendedRange) return &r;
    return nullptr;
}

// The tolerance is absolute up to 1 and relative to b above it, so at 2000 % it is 2e-6. This
// absorbs rounding in products such as ALF x 100.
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

// An unset limit is not tested, so a PointLimit with only a composite limit returns true here.
bool PointLimit::holds(double ratioError, double phase) const {
    const double slack = 1e-9;
    if (ratioPercent && std::fabs(ratioError) > *ratioPercent + slack) return false;
    if (phaseMinutes && std::fabs(phase) > *phaseMinutes + slack) return false;
    // With a limit of 0.3 and a ratio error of 0.2, a phase of 13 min gives 13 / 26 - 0.2 = 0.3
    // and holds, while 15.6 min gives 0.4 and does not.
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
    case CtClassKind::Measuring:
        if (const MeasuringRow* r = measuringRow(cls))
            for (const double pc : r->percents)
                if (pc > 0) p.push_back(pc);
        break;
    case CtClassKind::PX:
    case CtClassKind::X:
    case CtClassKind::Transient:
        break;
    }
    std::sort(p.begin(), p.end());
    // unique drops only adjacent repeats, so the sort must come first. A 5P20 class gains 2000,
    // while a class 3 adds just 50, its 100 and 120 being there already.
    p.erase(std::unique(p.begin(), p.end(), near), p.end());
    return p;
}

PointLimit pointLimit(const CtClass& cls, double percent) {
    PointLimit L;
    switch (cls.kind) {
    case CtClassKind::C:
    case CtClassKind::K:
    case CtClassKind::T:
        // The relaying limit covers a whole span of currents, so the rows at 100, 120, 200 and
        // 2000 % each carry it and those below 100 % carry none.
        if (percent >= 100 - 1e-9 && percent <= kRelayingTopPercent + 1e-9)
            L.ratioPercent = kRelayingErrorPercent;
        break;
    case CtClassKind::P:
        if (near(percent, 100)) {
            L.ratioPercent = cls.compositePercent == 5 ? kRatio5P : kRatio10P;
            if (cls.compositePercent == 5) L.phaseMinutes = kPhase5P;
        }
        // Tested apart from the 100 % case, not as its alternative, so an ALF of 1 would set both
        // the ratio and the composite limit.
        if (near(percent, cls.alf * 100)) L.composite = cls.compositePercent;
        break;
    case CtClassKind::Metering:
        if (near(percent, 100))
            L.ieeeMetering = cls.accuracyPercent;
        else if (near(percent, kMeteringLowPercent))
            L.ieeeMetering = 2 * cls.accuracyPercent;
        break;
    case CtClassKind::Measuring:
        if (const MeasuringRow* r = measuringRow(cls))
            for (std::size_t i = 0; i < r->percents.size(); ++i)
                if (r->percents[i] > 0 && near(percent, r->percents[i])) {
                    L.ratioPercent = r->ratio[i];
                    // A 0 copied as a limit would fail nearly any phase, so classes 3 and 5 leave
                    // it unset. Class 0.5 at 20 % gets 0.75 % and 45 min.
                    if (r->phase[i] > 0) L.phaseMinutes = r->phase[i];
                }
        break;
    case CtClassKind::PX:
    case CtClassKind::X:
    case CtClassKind::Transient:
        break;
    }
    return L;
}

ClassOvercurrent classOvercurrent(const CtClass& cls) {
    if (cls.kind == CtClassKind::P) return {cls.alf, static_cast<double>(cls.compositePercent)};
    // Other kinds take the struct's defaults, 10 % at 20 x rated.
    return {};
}

} // namespace lumo
