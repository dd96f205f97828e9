/*
 * Works out, for each test of a record, the ratio error and phase displacement of its tap and
 * judges them against the class's limits. computeAccuracy first settles the tap's rated current,
 * Rct, ratios and burden, because every later figure is computed from them. For a point,
 * accuracyAt turns the secondary current into an e.m.f., reads the exciting current from the curve
 * and spans the errors over the unknown exciting power factor; judge then holds the point against
 * its limit. A tap that lacks a needed value is still reported, with its problem text in place of
 * points. Nothing is kept between calls.
 */
#include "records/Accuracy.h"

#include "core/CFormat.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumo {
namespace {

constexpr double kMinutesPerRadian = 180 / std::numbers::pi * 60;
// IEEE C57.13: a relaying class's standard burden is at pf 0.5; the C-class voltage is the
// terminal voltage at 20 x Isn with at most 10 % error.
constexpr double kRelayingBurdenPf = 0.5;
constexpr double kCClassFactor = 20;
constexpr double kCClassErrorFraction = 0.1;
// The judgement of a range looks at the exciting pf in these steps as well as at the
// figures' extremes.
constexpr int kPfSteps = 100;

constexpr const char* kDependsOnLossAngle = "depends on the core's loss angle";
constexpr const char* kBeyondCurve = "beyond the measured curve";

// Ip / N for a secondary current `is` (the reference) and an exciting current of magnitude m
// at the exciting pf: Ie lags E by acos(pf), E leads Is by the circuit's angle.
std::complex<double> primaryOverN(double is, std::complex<double> z, double m, double pf) {
    // The clamp keeps acos defined for a pf slightly outside 0..1. With a circuit angle of 60 deg,
    // pf 0 puts Ie at 60 - 90 = -30 deg, pf 1 at +60 deg, and pf 0.5 exactly in line with Is.
    const double alpha = std::arg(z) - std::acos(std::clamp(pf, 0.0, 1.0));
    return is + std::polar(m, alpha);
}

// Ratio in percent and phase in minutes for one fully known Ie; the ranges are built from several
// of these.
struct Errors {
    double ratio, phase;
};

Errors errorsOf(double is, std::complex<double> z, double m, double pf, double n, double kn) {
    // n scales i1 up to the primary current but does not turn it, so it acts on the ratio error
    // alone. With Is 5 A, Ie 0.05 A in line with it and n = kn, the ratio error is 5 / 5.05 - 1 =
    // -0.99 %. An Ie that lags Is gives i1 a negative angle and so a positive phase.
    const std::complex<double> i1 = primaryOverN(is, z, m, pf);
    return {(kn * is / (n * std::abs(i1)) - 1) * 100, -std::arg(i1) * kMinutesPerRadian};
}

// The first value sets both ends, so a range from a single exciting pf has min equal to max.
void widen(std::optional<ErrorRange>& r, double v) {
    if (!r)
        r = ErrorRange{v, v};
    else
        r = ErrorRange{std::min(r->min, v), std::max(r->max, v)};
}

std::optional<double> positiveRatio(const TestResult& t) {
    const auto k = nameplateRatio(t);
    // Written as a negated comparison so that a NaN ratio is refused along with zero and negative
    // ones; callers divide by the result.
    if (!k || !(*k > 0)) return std::nullopt;
    return k;
}

// The full winding's nameplate ratio: the rating's full tap, else the largest.
std::optional<double> fullWindingRatio(const luTest& record, int count, const CtRating& rating) {
    std::optional<double> full;
    for (int i = 0; i < count; ++i) {
        const TestResult& t = record.tests[static_cast<std::size_t>(i)];
        const auto k = positiveRatio(t);
        if (!k) continue;
        // Once the rating names a full tap, no other ratio stands in for it: if no test of that
        // tap has a positive ratio the result stays unset, and computeAccuracy then leaves the
        // rated burden unscaled.
        if (!rating.fullTap.empty()) {
            if (tapName(t.nTapConnection) == rating.fullTap) return k;
        } else if (!full || *k > *full) {
            full = k;
        }
    }
    return full;
}

// A slot counts when both its current and its voltage are above zero, the same test voltsAtCurrent
// applies before it takes logarithms.
bool hasCurve(const TestResult& t) {
    for (std::size_t s = 0; s < t.dpAmps.size(); ++s)
        if (t.dpAmps[s] > 0 && t.dpVolts[s] > 0) return true;
    return false;
}

} // namespace

const char* burdenSourceText(BurdenSource source) {
    switch (source) {
    case BurdenSource::Given:
        return "given";
    case BurdenSource::Measured:
        return "measured";
    case BurdenSource::Rated:
        break;
    }
    return "rated";
}

// isn must be above zero, since the relaying classes divide by it; computeAccuracy checks that
// before it calls.
std::optional<BurdenRequest> ratedBurden(const CtClass& cls, double isn) {
    switch (cls.kind) {
    case CtClassKind::C:
    case CtClassKind::K:
    case CtClassKind::T:
        // The voltage rating over 20 times rated current: 100 V at 5 A gives 100 / (20 x 5) = 1
        // ohm, and at 1 A it gives 5 ohms.
        return BurdenRequest{BurdenRequest::Unit::Ohms, cls.voltage / (kCClassFactor * isn),
                             kRelayingBurdenPf,
                             cformat("%g V / (20 \u00d7 %g A)", cls.voltage, isn)};
    case CtClassKind::P:
    case CtClassKind::Measuring:
        return BurdenRequest{BurdenRequest::Unit::VoltAmperes, cls.va,
                             ratedBurdenPowerFactor(cls.va), cformat("%g VA", cls.va)};
    case CtClassKind::Metering:
        // A burden name the standard table does not know falls back to the class's own ohms, taken
        // as purely resistive.
        if (auto b = ieeeStandardBurden(cls.burden)) return b;
        return BurdenRequest{BurdenRequest::Unit::Ohms, cls.burdenOhms, 1.0, cls.burden};
    case CtClassKind::Transient:
        // A transient class is rated with a resistive burden.
        return BurdenRequest{BurdenRequest::Unit::Ohms, cls.transient.rb, 1.0,
                             cformat("Rb %g \u03a9", cls.transient.rb)};
    // Without a rated burden computeAccuracy needs a given or measured one; otherwise it reports
    // the tap with a problem.
    case CtClassKind::PX:
    case CtClassKind::X:
        break;
    }
    return std::nullopt;
}

std::optional<double> voltsAtCurrent(const TestResult& test, double amps) {
    // Dropping the empty slots makes the points on either side of a gap neighbours, so the curve
    // is read straight across it.
    std::vector<std::pair<double, double>> pts; // amps, volts in slot order
    for (std::size_t s = 0; s < test.dpAmps.size(); ++s)
        if (test.dpAmps[s] > 0 && test.dpVolts[s] > 0)
            pts.emplace_back(test.dpAmps[s], test.dpVolts[s]);
    if (!(amps > 0)) return std::nullopt;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        const auto [i, v] = pts[k];
        // An exact hit is answered before the neighbour test, so the first point, or a curve of
        // one point, can be read too.
        if (i == amps) return v;
        if (k == 0) continue;
        const auto [pi, pv] = pts[k - 1];
        // Takes a rising or a falling pair, and the first pair that brackets the current wins. The
        // strict comparisons also rule out two equal currents, which would make the divisor below
        // zero. Between 0.01 A / 10 V and 0.1 A / 100 V, a current of 0.0316 A gives f = 0.5 and
        // about 31.6 V.
        if ((pi < amps && amps < i) || (i < amps && amps < pi)) {
            const double f = (std::log(amps) - std::log(pi)) / (std::log(i) - std::log(pi));
            return std::exp(std::log(pv) + f * (std::log(v) - std::log(pv)));
        }
    }
    return std::nullopt;
}

AccuracyPoint accuracyAt(const TestResult& test, double is, std::complex<double> z, double n,
                         double kn, std::optional<double> excitingPf) {
    AccuracyPoint p;
    // is must be above zero, because the composite error divides by it. With 5 A through 1.2 ohms,
    // E is 6 V.
    p.is = is;
    p.e = is * std::abs(z);
    const CurveReading r = excitingCurrentAt(test, p.e);
    if (r.kind == CurveReading::Kind::NoCurve) {
        p.reason = "no excitation curve";
        return p;
    }
    // ie and both error ranges stay unset here, which judge turns into INCONCLUSIVE while keeping
    // this reason.
    if (r.kind == CurveReading::Kind::AboveCurve) {
        p.beyondCurve = true;
        p.reason = kBeyondCurve;
        return p;
    }
    p.ie = r.amps;
    p.ieUpperBound = r.kind == CurveReading::Kind::UpperBound;
    // When ie is an upper bound this figure is one as well.
    p.composite = r.amps / is * 100;
    // Below the curve Ie is known only to lie between 0 and the lowest point's current; the
    // errors are monotonic in it, so both ends bound them.
    std::vector<double> magnitudes = {r.amps};
    if (p.ieUpperBound) magnitudes.push_back(0);
    std::vector<double> pfs;
    // With Is 5 A, Ie 0.05 A, equal ratios and a circuit angle of 60 deg, pf 0, 1 and 0.5 give
    // ratio errors of -0.86, -0.50 and -0.99 %. The third pf is thus needed to find the lower end.
    // The phase runs from about -30 minutes at pf 1 to +17 at pf 0.
    if (excitingPf)
        pfs = {*excitingPf};
    else
        pfs = {0, 1, std::cos(std::arg(z))};
    for (const double m : magnitudes)
        for (const double pf : pfs) {
            const Errors e = errorsOf(is, z, m, pf, n, kn);
            widen(p.ratioError, e.ratio);
            widen(p.phase, e.phase);
        }
    return p;
}

namespace {

// PASS, FAIL or INCONCLUSIVE of a point against its limit: every exciting pf and every Ie the
// record allows is looked at.
void judge(AccuracyPoint& p, std::complex<double> z, double n, double kn,
           std::optional<double> excitingPf) {
    if (!p.limit.any()) {
        p.result = CheckResult::NotApplicable;
        // A reason accuracyAt has set, such as a point beyond the curve, is kept.
        if (p.reason.empty()) p.reason = "no limit at this current";
        return;
    }
    if (!p.ie) {
        p.result = CheckResult::Inconclusive;
        return;
    }
    std::vector<double> pfs;
    if (excitingPf) {
        pfs = {*excitingPf};
    } else {
        // The limit takes ratio and phase together, and the two reach their extremes at different
        // pfs. The separate ranges therefore do not show which pairs occur at one pf, so pairs are
        // tried in steps of 0.01.
        for (int k = 0; k <= kPfSteps; ++k)
            pfs.push_back(static_cast<double>(k) / kPfSteps);
        pfs.push_back(std::cos(std::arg(z)));
    }
    std::vector<double> magnitudes = {*p.ie};
    if (p.ieUpperBound) magnitudes.push_back(0);
    int held = 0, total = 0;
    for (const double m : magnitudes)
        for (const double pf : pfs) {
            const Errors e = errorsOf(p.is, z, m, pf, n, kn);
            bool ok = p.limit.holds(e.ratio, e.phase);
            // The composite error does not depend on the pf. The small slack lets a value exactly
            // on the limit pass despite rounding.
            if (p.limit.composite) ok = ok && m / p.is * 100 <= *p.limit.composite + 1e-9;
            held += ok;
            ++total;
        }
    // A range of pfs makes 102 trials and a given pf one, doubled when Ie is an upper bound; a
    // single trial that differs from the rest makes the point INCONCLUSIVE.
    if (held == total) {
        p.result = CheckResult::Pass;
        p.reason = "within the limit";
    } else if (held == 0) {
        p.result = CheckResult::Fail;
        p.reason = "outside the limit";
    } else {
        p.result = CheckResult::Inconclusive;
        p.reason = p.ieUpperBound ? "E is below the measured curve" : kDependsOnLossAngle;
    }
}

} // namespace

namespace {

std::optional<bool> outside(const std::optional<DeviceFigure>& f,
                            const std::optional<ErrorRange>& r) {
    if (!f || !r) return std::nullopt;
    // A printed figure may be off by its resolution: against a range starting at -0.99 with
    // resolution 0.01, -1.00 still counts as inside and -1.02 as outside.
    const double slack = f->resolution + 1e-9;
    return f->value < r->min - slack || f->value > r->max + slack;
}

// Each burden of the device's table against the range the curve gives at its currents.
std::vector<DeviceBurdenComparison> compareWithDevice(const TestResult& t, const TapAccuracy& tap,
                                                      double rct,
                                                      std::optional<double> excitingPf) {
    // Reads the tap's isn, burden, n and kn, so these must be filled in before the call.
    std::vector<DeviceBurdenComparison> out;
    const DeviceErrorTable table = parseDeviceErrorTable(t.szBurdenTable);
    for (const DeviceErrorRow& row : table.rows) {
        DeviceBurdenComparison c;
        c.va = row.va;
        c.pfGiven = row.pf.has_value();
        const double pf = row.pf.value_or(ratedBurdenPowerFactor(row.va));
        c.burden = burdenImpedance(
            {BurdenRequest::Unit::VoltAmperes, row.va, pf, cformat("%g VA at pf %g", row.va, pf)},
            tap.isn);
        // Matches within 0.5 % of the larger impedance and 0.005 of pf, since both sides may be
        // rounded: 1.000 and 1.004 ohms are the same burden, 1.000 and 1.006 are not.
        c.inUse = std::abs(c.burden.ohms - tap.burden.ohms) <=
                      0.005 * std::max(c.burden.ohms, tap.burden.ohms) &&
                  std::abs(c.burden.pf - tap.burden.pf) <= 0.005;
        const std::complex<double> z = rct + c.burden.z();
        for (std::size_t k = 0; k < table.percents.size(); ++k) {
            DevicePoint d;
            d.percent = table.percents[k];
            d.ratio = row.ratio[k];
            d.phase = row.phase[k];
            // The computed point gets no limit and does not go through judge, so its result stays
            // at N/A.
            d.computed = accuracyAt(t, d.percent / 100 * tap.isn, z, tap.n, tap.kn, excitingPf);
            d.computed.percent = d.percent;
            d.computed.ip = d.percent / 100 * tap.isn * tap.kn;
            d.ratioOutside = outside(d.ratio, d.computed.ratioError);
            d.phaseOutside = outside(d.phase, d.computed.phase);
            c.points.push_back(d);
        }
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

// Percentages must be equal exactly, and the first matching row in use wins. The pointer leads
// into tap.device, so it is good only while that vector lives unchanged.
const DevicePoint* devicePointFor(const TapAccuracy& tap, const AccuracyPoint& point) {
    for (const DeviceBurdenComparison& c : tap.device)
        if (c.inUse)
            for (const DevicePoint& d : c.points)
                if (d.percent == point.percent) return &d;
    return nullptr;
}

AccuracyReport computeAccuracy(const luTest& record, const CtRating& rating,
                               const AccuracyOptions& options) {
    AccuracyReport out;
    out.ctClass = rating.ctClass;
    out.excitingPf = options.excitingPf;
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    const CtClass& cls = rating.ctClass;
    const std::optional<double> kFull = fullWindingRatio(record, count, rating);
    const std::vector<double> percents = accuracyPercents(cls);
    const ClassOvercurrent over = classOvercurrent(cls);

    // Every pass appends exactly one tap, also on the early exits, so taps[i] belongs to test i +
    // 1.
    for (int i = 0; i < count; ++i) {
        const TestResult& t = record.tests[static_cast<std::size_t>(i)];
        TapAccuracy tap;
        tap.test = i + 1;
        tap.tap = tapName(t.nTapConnection);
        tap.primary = t.nNamePlateNum;
        tap.secondary = t.fNamePlateDen;
        const auto kn = positiveRatio(t);
        tap.isn = rating.ratedSecondaryAmps.value_or(t.fNamePlateDen > 0 ? t.fNamePlateDen : 0);
        // An Rct given by the rating goes before the one measured in the record. Both are brought
        // to the reference temperature.
        if (const auto it = rating.rctOhms.find(tap.tap); it != rating.rctOhms.end())
            tap.rct = rctAtReference(it->second, rating);
        else if (showsWindingResistance(t) && t.fWindingRes > 0)
            tap.rct = rctAtReference(t.fWindingRes / 1000, rating); // the record keeps milliohms
        // An unknown Rct counts as 0 in the sums while tap.rct stays unset, so a reader can tell
        // the two apart.
        const double rct = tap.rct ? tap.rct->ohms : 0;

        if (!kn) {
            tap.problem = "no nameplate ratio";
            out.taps.push_back(std::move(tap));
            continue;
        }
        tap.kn = *kn;
        tap.turnsMeasured = t.fTestRatio > 0;
        // Without a measured turns ratio the nameplate ratio serves, and the ratio error then
        // shows the exciting current's effect alone.
        tap.n = tap.turnsMeasured ? t.fTestRatio : *kn;
        if (!(tap.isn > 0)) {
            tap.problem = "rated secondary current not known";
            out.taps.push_back(std::move(tap));
            continue;
        }

        // The rated burden belongs to the full winding: a tap with fewer turns carries
        // proportionally less of it.
        const double turns = kFull ? *kn / *kFull : 1.0;
        std::optional<BurdenImpedance> rated;
        if (const auto rb = ratedBurden(cls, tap.isn)) {
            // The copy keeps the rated pf while the size is scaled in ohms: a 1 ohm burden on a
            // full winding of 600:5 becomes 0.5 ohm on a 300:5 tap. The text is cleared because it
            // names the unscaled burden.
            BurdenRequest scaled = *rb;
            scaled.unit = BurdenRequest::Unit::Ohms;
            scaled.value = burdenImpedance(*rb, tap.isn).ohms * turns;
            scaled.text.clear();
            rated = burdenImpedance(scaled, tap.isn);
            tap.burdenForTurns = turns < 1;
        }
        // The measured burden is stored once for the record, so it applies to each test whose type
        // has the burden bit set.
        const bool measured = (t.uTestType & kTestBurden) && record.X400fBurdenZ > 0;
        if (options.burden) {
            tap.burden = burdenImpedance(*options.burden, tap.isn);
            tap.burdenSource = BurdenSource::Given;
        } else if (measured) {
            const double pf = record.X400fBurdenCosPhi > 0 && record.X400fBurdenCosPhi <= 1
                                  ? record.X400fBurdenCosPhi
                                  : 1.0;
            tap.burden =
                burdenImpedance({BurdenRequest::Unit::Ohms, record.X400fBurdenZ, pf, {}}, tap.isn);
            tap.burdenSource = BurdenSource::Measured;
        } else if (rated) {
            tap.burden = *rated;
            tap.burdenSource = BurdenSource::Rated;
            // Safe to dereference: rated is set only when this same call returned a burden. The
            // name is that of the full winding's burden, even for a scaled tap.
            tap.burdenName = ratedBurden(cls, tap.isn)->text;
        } else {
            tap.problem = "class " + cls.text + " names no rated burden: give one";
            out.taps.push_back(std::move(tap));
            continue;
        }
        if (!hasCurve(t)) {
            tap.problem = "no excitation curve";
            out.taps.push_back(std::move(tap));
            continue;
        }

        const std::complex<double> z = rct + tap.burden.z();
        for (const double pc : percents) {
            const double is = pc / 100 * tap.isn;
            AccuracyPoint p = accuracyAt(t, is, z, tap.n, tap.kn, options.excitingPf);
            p.percent = pc;
            p.ip = pc / 100 * tap.isn * tap.kn;
            p.limit = pointLimit(cls, pc);
            // The limit has to be in place before judge, which takes a point without one as N/A.
            judge(p, z, tap.n, tap.kn, options.excitingPf);
            tap.points.push_back(std::move(p));
        }

        tap.device = compareWithDevice(t, tap, rct, options.excitingPf);

        // Uses the rated burden even when another one is installed. With Rct 0.2 ohm, a resistive
        // rated burden of 0.6 and an installed one of 0.2, an ALF of 20 becomes 20 x 0.8 / 0.4 =
        // 40.
        if (cls.kind == CtClassKind::P && rated)
            tap.effectiveAlf = cls.alf * std::abs(rct + rated->z()) / std::abs(z);
        // With an error of 10 %, factor 20 and Isn 5 A, the curve is read at 10 A. If it gives 150
        // V and Rct is 0.2 ohm, zMax is 150 / 100 - 0.2 = 1.3 ohms. It goes negative when Rct
        // alone uses up more than E*.
        if (const auto e = voltsAtCurrent(t, over.errorPercent / 100 * over.factor * tap.isn)) {
            tap.eStar = *e;
            tap.zMax = *e / (over.factor * tap.isn) - rct;
        }
        // The same reading at the fixed C-class current: at Isn 5 A, 150 V at 10 A less 100 A x
        // 0.2 ohm leaves 130 V.
        if (const auto e = voltsAtCurrent(t, kCClassErrorFraction * kCClassFactor * tap.isn))
            tap.cClassVolts = *e - kCClassFactor * tap.isn * rct;
        out.taps.push_back(std::move(tap));
    }
    return out;
}

RatedReading readAgainstRating(const luTest& record, const CtRating& rating) {
    return {assess(record, rating), computeAccuracy(record, rating, {})};
}

} // namespace lumo
