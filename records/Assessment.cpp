#include "records/Assessment.h"

#include "core/CFormat.h"
#include "records/Accuracy.h"
#include "records/Burden.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"
#include "records/TransientFactor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumo {
namespace {

// C57.13: a C or K class holds 10 % ratio error at 20 x rated current into its standard burden,
// and a K class's knee is at least 70 % of its voltage rating.
constexpr double kRelayingOvercurrent = 20.0;
constexpr double kRelayingErrorFraction = 0.1;
constexpr double kKClassKneeFraction = 0.7;
// IEC 61869-2: ratio error limits at rated current of 5P, 10P and PX.
constexpr double kRatioLimit5P = 1.0;
constexpr double kRatioLimit10P = 3.0;
constexpr double kRatioLimitPx = 0.25;

// How near its limit a figure counts as on it (atMost, atLeast).
constexpr double kLimitAllowance = 1e-9;

// Shared by applyRctUnknown and pxCheck, so a missing resistance reads the same in every class
// check.
constexpr const char* kRctNotKnown = "Rct not known";

// How to give what an open check misses: in the window and from lumo-cli, FILE the record.
constexpr const char* kGiveRatio = "run the ratio test on this tap";
constexpr const char* kGiveCurve = "run the excitation test on this tap";
constexpr const char* kGiveNameplate =
    "enter the tap's nameplate ratio in Edit Test (or `lumo-cli edit FILE nameplate.N=600/5`)";
constexpr const char* kGiveIsn =
    "give the rated secondary current in the CT's rating (CT Rating, or isn=5 with `lumo-cli "
    "rating set`)";

std::string noKneeReason(std::string_view kneeName) {
    return "no knee by " + std::string(kneeName) + " on the curve";
}
constexpr const char* kGiveKnee =
    "run the excitation test from below the knee to well into saturation";

// Keeps "no knee" as nullopt instead of 0, so that a missing knee leads to an inconclusive result
// and is not compared as a very low one.
std::optional<double> kneeVolts(const std::optional<KneePoint>& k) {
    return k ? std::optional(k->volts) : std::nullopt;
}

// The record's own knee (the device's rule), shown beside the standard's; 0 is none.
std::optional<double> recordKnee(double volts) {
    return volts > 0 ? std::optional(volts) : std::nullopt;
}

// A figure without a value is still listed under its name. Several checks fill a placeholder later
// by its index in the list, so inserting or reordering figures there means changing those indexes
// too.
CheckFigure figure(std::string name, std::optional<double> value, bool upperBound = false) {
    return {std::move(name), value, upperBound};
}

void decide(CheckOutcome& c, CheckResult result, std::string reason, std::string remedy = {}) {
    c.result = result;
    c.reason = std::move(reason);
    c.remedy = std::move(remedy);
}

// The part of a check that compares Ie(E) with a limit in amps.
struct IePart {
    CheckResult result;
    std::string reason;
    CheckFigure ie;
    std::string remedy = {};
};

IePart judgeIe(const TestResult& t, double e, double limitAmps, std::string name = "Ie") {
    const CurveReading r = excitingCurrentAt(t, e);
    switch (r.kind) {
    case CurveReading::Kind::NoCurve:
        return {CheckResult::Inconclusive, "no excitation curve", figure(name, std::nullopt),
                kGiveCurve};
    case CurveReading::Kind::AboveCurve:
        return {CheckResult::Inconclusive, "the curve does not reach E", figure(name, std::nullopt),
                cformat("run the excitation test up to %.4g V or above", e)};
    case CurveReading::Kind::Value:
        if (atMost(r.amps, limitAmps))
            return {CheckResult::Pass, "Ie within the limit", figure(name, r.amps)};
        return {CheckResult::Fail, "Ie above the limit", figure(name, r.amps)};
    case CurveReading::Kind::UpperBound:
        break;
    }
    // Below the lowest point only a bound is known: it proves a pass, never a fail.
    if (atMost(r.amps, limitAmps))
        return {CheckResult::Pass, "Ie within the limit", figure(name, r.amps, true)};
    return {CheckResult::Inconclusive,
            "E is below the curve, whose lowest current is above the limit",
            figure(name, r.amps, true), cformat("run the excitation test from %.4g V or below", e)};
}

// Why a tap's Rct is not known and how to give it.
struct RctMissing {
    std::string reason, remedy;
};

// Rct unknown means E was computed with Rct = 0. A real Rct only raises E and with it Ie, so a
// FAIL stands; a PASS proves nothing.
void applyRctUnknown(CheckResult& result, std::string& reason, std::string& remedy,
                     const std::optional<RctMissing>& missing) {
    if (!missing || result != CheckResult::Pass) return;
    result = CheckResult::Inconclusive;
    reason = missing->reason;
    remedy = missing->remedy;
}

// Several conditions of one class check: any FAIL fails it, then any INCONCLUSIVE leaves it
// open; the reasons of the deciding parts are kept.
struct Parts {
    struct Part {
        CheckResult result;
        std::string reason, remedy;
    };
    std::vector<Part> parts;

    void add(CheckResult r, std::string reason, std::string remedy = {}) {
        parts.push_back({r, std::move(reason), std::move(remedy)});
    }
    void into(CheckOutcome& c) const {
        const auto join = [](std::string& to, const std::string& what) {
            if (what.empty()) return;
            if (!to.empty()) to += "; ";
            to += what;
        };
        for (const CheckResult decisive : {CheckResult::Fail, CheckResult::Inconclusive}) {
            std::string reasons, remedies;
            for (const Part& p : parts) {
                if (p.result != decisive) continue;
                join(reasons, p.reason);
                if (decisive == CheckResult::Inconclusive) join(remedies, p.remedy);
            }
            if (!reasons.empty()) {
                c.result = decisive;
                c.reason = reasons;
                c.remedy = remedies;
                return;
            }
        }
        c.result = CheckResult::Pass;
        c.reason = "every condition holds";
    }
};

// IEC 61869-2: a low-remanence class (PR, PXR, TPY, TPZ) keeps its remanence factor Kr at 10 % at
// most.
constexpr double kRemanenceLimit = 10.0;

void remanencePart(Parts& parts, const CtClass& cls) {
    if (!cls.lowRemanence) return;
    if (!cls.kr)
        parts.add(CheckResult::Inconclusive, "remanence not measured",
                  "measure the remanence factor and give it in the class (Kr=5)");
    else if (atMost(*cls.kr, kRemanenceLimit))
        parts.add(CheckResult::Pass, "Kr within 10 %");
    else
        parts.add(CheckResult::Fail, "Kr above 10 %");
}

void ratioPart(Parts& parts, std::optional<double> error, double limit) {
    if (!error)
        parts.add(CheckResult::Inconclusive, "ratio not measured", kGiveRatio);
    else if (atMost(std::fabs(*error), limit))
        parts.add(CheckResult::Pass, "ratio within the limit");
    else
        parts.add(CheckResult::Fail, "ratio error beyond " + cformat("%g", limit) + " %");
}

// What the class checks of one test start from.
struct TapInputs {
    const TestResult& t;
    const StandardKnees& knees;
    std::string tap;
    std::optional<double> kn;             // nameplate ratio, when above 0
    std::optional<double> error;          // ratio error in percent, when measured
    std::optional<double> rct;            // ohms, when known
    std::optional<RctMissing> rctMissing; // why not, when it is not
    std::optional<double> isn;            // amps, when known
    bool isFullTap = false;
};

struct FullWinding {
    std::string tap;
    std::optional<double> k;
    int primary = 0;
    double secondary = 0;
    std::string problem; // why k is missing
    std::string remedy;  // and how to give it
};

// Written as not above 0 so that a NaN is refused as well as zero and negative ratios. Callers
// divide by the result and rely on this.
std::optional<double> positiveRatio(const TestResult& t) {
    const auto n = nameplateRatio(t);
    if (!n || !(*n > 0)) return std::nullopt;
    return n;
}

FullWinding findFullWinding(const luTest& record, int count, const CtRating& rating) {
    FullWinding full;
    for (int i = 0; i < count; ++i) {
        const TestResult& t = record.tests[static_cast<std::size_t>(i)];
        const auto k = positiveRatio(t);
        if (!k) continue;
        const std::string name = tapName(t.nTapConnection);
        if (rating.fullTap.empty() ? (!full.k || *k > *full.k) : name == rating.fullTap) {
            full.tap = name;
            full.k = k;
            full.primary = t.nNamePlateNum;
            full.secondary = t.fNamePlateDen;
            if (!rating.fullTap.empty()) break;
        }
    }
    if (!full.k && rating.fullTap.empty()) {
        full.problem = "no tap has a nameplate ratio";
        full.remedy = kGiveNameplate;
    } else if (!full.k) {
        full.problem = "the full-winding tap " + rating.fullTap + " is not in the record";
        full.remedy = "test that tap, or name the record's full-winding tap in the CT's rating "
                      "(CT Rating, or fulltap=X1-X5 with `lumo-cli rating set`)";
    }
    return full;
}

// Why test `test` on `tap` has no Rct, and how to give it. A rating's Rct per tap reaches a
// test only through its tap name.
RctMissing rctMissing(int test, const std::string& tap, const CtRating& rating) {
    const std::string nameIt =
        cformat("name the taps in Edit Test (or `lumo-cli edit FILE tap.%d=%s`)", test,
                rating.rctOhms.empty() ? "X1-X5" : rating.rctOhms.begin()->first.c_str());
    if (tap.empty() && !rating.rctOhms.empty())
        return {cformat("test %d has no tap name, so the rating's Rct per tap cannot apply", test),
                nameIt};
    if (tap.empty())
        return {kRctNotKnown, "measure the winding resistance, or " + nameIt +
                                  " and give their Rct in the CT's rating"};
    return {kRctNotKnown, "give Rct in the CT's rating (CT Rating, or rct." + tap +
                              "=0.30 with `lumo-cli rating set`), or measure the winding "
                              "resistance"};
}

CheckOutcome polarityCheck(const TestResult& t) {
    CheckOutcome c{std::string(kCheckPolarity), CheckResult::Inconclusive, {}, {}};
    // The polarity comes with the ratio test: without a measured ratio the phase is no reading.
    if (!(t.fTestRatio > 0) || !phaseMeasured(t.fTestPhase)) {
        c.figures.push_back(figure("phase", std::nullopt));
        c.reason = "not measured";
        c.remedy = "run the ratio test on this tap, which measures the phase";
        return c;
    }
    c.figures.push_back(figure("phase", t.fTestPhase));
    switch (polarityClass(t.fTestPhase)) {
    case Polarity::InPhase:
        c.result = CheckResult::Pass;
        c.reason = "in phase";
        break;
    case Polarity::OutOfPhase:
        c.result = CheckResult::Fail;
        c.reason = "out of phase";
        break;
    case Polarity::None:
        c.reason = "undetermined";
        c.remedy = "the phase is neither near 0 nor near 180 degrees: check the connections and "
                   "run the ratio test again";
        break;
    }
    return c;
}

CheckOutcome ratioCheck(const TapInputs& in, double tolerance) {
    CheckOutcome c{std::string(kCheckRatio), CheckResult::Inconclusive, {}, {}};
    const double measured = in.t.fTestRatio;
    c.figures = {figure("Kmeas", measured > 0 ? std::optional(measured) : std::nullopt),
                 figure("Kn", in.kn), figure("error", in.error), figure("tolerance", tolerance)};
    if (!(measured > 0))
        decide(c, CheckResult::Inconclusive, "ratio not measured", kGiveRatio);
    else if (!in.kn)
        decide(c, CheckResult::Inconclusive, "no nameplate ratio", kGiveNameplate);
    else if (atMost(std::fabs(*in.error), tolerance))
        decide(c, CheckResult::Pass, "within the ratio tolerance");
    else
        decide(c, CheckResult::Fail, "beyond the ratio tolerance");
    return c;
}

// The ratio stands for the number of secondary turns. A knee of 480 V on a ratio of 240 gives 2 V
// per turn, and taps of one core should come out close to each other.
std::optional<double> voltsPerTurn(const TestResult& t, const StandardKnees& knees) {
    const auto k = positiveRatio(t);
    if (!k || !knees.ieee45) return std::nullopt;
    return knees.ieee45->volts / *k;
}

CheckOutcome kneePerTurnCheck(const TapInputs& in, std::optional<double> median, double tolerance) {
    CheckOutcome c{std::string(kCheckKneePerTurn), CheckResult::Inconclusive, {}, {}};
    const TestResult& t = in.t;
    const auto perTurn = voltsPerTurn(t, in.knees);
    std::optional<double> deviation;
    if (perTurn && median) deviation = (*perTurn - *median) / *median * 100;
    c.figures = {figure("Vk45", kneeVolts(in.knees.ieee45)),
                 figure("recordVk45", recordKnee(t.fKneeVtg45)),
                 figure("K", positiveRatio(t)),
                 figure("perTurn", perTurn),
                 figure("median", median),
                 figure("deviation", deviation),
                 figure("tolerance", tolerance)};
    if (!in.knees.ieee45)
        decide(c, CheckResult::Inconclusive, noKneeReason(kIeee45KneeName), kGiveKnee);
    else if (!perTurn)
        decide(c, CheckResult::Inconclusive, "no nameplate ratio", kGiveNameplate);
    else if (!median)
        decide(c, CheckResult::NotApplicable, "no other tap with a knee to compare");
    else if (atMost(std::fabs(*deviation), tolerance))
        decide(c, CheckResult::Pass, "within the knee-per-turn tolerance");
    else
        decide(c, CheckResult::Fail, "beyond the knee-per-turn tolerance");
    return c;
}

// The turns of a tap against the full winding; nullopt with a reason when either ratio is
// missing.
std::optional<double> turnsFraction(const TapInputs& in, const FullWinding& full, std::string& why,
                                    std::string& remedy) {
    if (!in.kn) {
        why = "no nameplate ratio";
        remedy = kGiveNameplate;
        return std::nullopt;
    }
    if (!full.k) {
        why = full.problem;
        remedy = full.remedy;
        return std::nullopt;
    }
    return *in.kn / *full.k;
}

void relayingChecks(const TapInputs& in, const FullWinding& full, const CtClass& cls,
                    std::vector<CheckOutcome>& out) {
    CheckOutcome c{std::string(kCheckClass), CheckResult::Inconclusive, {}, {}};
    std::string why, remedy;
    const auto turns = turnsFraction(in, full, why, remedy);
    std::optional<double> v, e, limit;
    if (turns) v = cls.voltage * *turns;
    if (v && in.isn) {
        e = *v + kRelayingOvercurrent * *in.isn * in.rct.value_or(0);
        limit = kRelayingErrorFraction * kRelayingOvercurrent * *in.isn;
    }
    c.figures = {figure("v", cls.voltage), figure("Ktap", in.kn),      figure("Kfull", full.k),
                 figure("Isn", in.isn),    figure("Rct", in.rct),      figure("V", v),
                 figure("E", e),           figure("Ie", std::nullopt), figure("limit", limit)};
    if (!turns) {
        decide(c, CheckResult::Inconclusive, why, remedy);
    } else if (!in.isn) {
        decide(c, CheckResult::Inconclusive, "rated secondary current not known", kGiveIsn);
    } else {
        IePart ie = judgeIe(in.t, *e, *limit);
        c.figures[7] = ie.ie;
        decide(c, ie.result, ie.reason, ie.remedy);
        applyRctUnknown(c.result, c.reason, c.remedy, in.rctMissing);
    }
    out.push_back(std::move(c));

    if (cls.kind != CtClassKind::K) return;
    CheckOutcome k{std::string(kCheckKneeClass), CheckResult::Inconclusive, {}, {}};
    const auto vk = kneeVolts(in.knees.ieee45);
    k.figures = {figure("Vk45", vk), figure("recordVk45", recordKnee(in.t.fKneeVtg45)),
                 figure("V", v),
                 figure("limit", v ? std::optional(kKClassKneeFraction * *v) : std::nullopt)};
    if (!v)
        decide(k, CheckResult::Inconclusive, why, remedy);
    else if (!vk)
        decide(k, CheckResult::Inconclusive, noKneeReason(kIeee45KneeName), kGiveKnee);
    else if (atLeast(*vk, kKClassKneeFraction * *v))
        decide(k, CheckResult::Pass, "knee at or above 0.7 x V");
    else
        decide(k, CheckResult::Fail, "knee below 0.7 x V");
    out.push_back(std::move(k));
}

CheckOutcome protectiveCheck(const TapInputs& in, const FullWinding& full, const CtClass& cls) {
    CheckOutcome c{std::string(kCheckClass), CheckResult::Inconclusive, {}, {}};
    std::string why, remedy;
    const auto turns = turnsFraction(in, full, why, remedy);
    const double ratioLimit = cls.compositePercent == 5 ? kRatioLimit5P : kRatioLimit10P;
    // The rated burden at its power factor, and E by the vector sum of the winding's resistance
    // and that burden (IEC 61869-2, the secondary limiting e.m.f.): E = ALF x Isn x |Rct + Zb|.
    const double pf = ratedBurdenPowerFactor(cls.va);
    std::optional<double> zb, e;
    // The rated burden belongs to the full winding; a tap with fewer turns drives
    // proportionally less burden voltage at the same secondary current.
    if (turns && in.isn) {
        zb = cls.va / (*in.isn * *in.isn) * *turns;
        e = vectorEmf(cls.alf * *in.isn, in.rct.value_or(0), *zb, pf);
    }
    c.figures = {figure("ALF", cls.alf),
                 figure("VA", cls.va),
                 figure("Isn", in.isn),
                 figure("Ktap", in.kn),
                 figure("Kfull", full.k),
                 figure("Zb", zb),
                 figure("pf", pf),
                 figure("Rct", in.rct),
                 figure("E", e),
                 figure("Ie", std::nullopt),
                 figure("composite", std::nullopt),
                 figure("limit", cls.compositePercent),
                 figure("error", in.error),
                 figure("ratioLimit", ratioLimit)};
    Parts parts;
    if (!turns) {
        parts.add(CheckResult::Inconclusive, why, remedy);
    } else if (!in.isn) {
        parts.add(CheckResult::Inconclusive, "rated secondary current not known", kGiveIsn);
    } else {
        const double accuracyLimitAmps = cls.alf * *in.isn;
        IePart ie = judgeIe(in.t, *e, cls.compositePercent / 100.0 * accuracyLimitAmps);
        c.figures[9] = ie.ie;
        if (ie.ie.value)
            c.figures[10] =
                figure("composite", *ie.ie.value / accuracyLimitAmps * 100, ie.ie.upperBound);
        if (ie.result == CheckResult::Fail) ie.reason = "composite error above the limit";
        applyRctUnknown(ie.result, ie.reason, ie.remedy, in.rctMissing);
        parts.add(ie.result, ie.reason, ie.remedy);
    }
    ratioPart(parts, in.error, ratioLimit);
    remanencePart(parts, cls);
    parts.into(c);
    return c;
}

CheckOutcome pxCheck(const TapInputs& in, const FullWinding& full, const CtClass& cls) {
    CheckOutcome c{std::string(kCheckClass), CheckResult::Inconclusive, {}, {}};
    std::string why, remedy;
    const auto turns = turnsFraction(in, full, why, remedy);
    // Ek scales with the turns; the exciting current at the same flux with their inverse
    // (the same ampere-turns magnetise the core).
    std::optional<double> ek, ieLimit;
    if (turns) {
        ek = cls.ek * *turns;
        ieLimit = cls.ie / *turns;
    }
    // IEEE's class X reads its knee by the 45 deg tangent, IEC's PX by 10/50; PX alone limits
    // the turns ratio.
    const bool ieee = cls.kind == CtClassKind::X;
    const auto vk = kneeVolts(ieee ? in.knees.ieee45 : in.knees.iec1050);
    const std::string_view kneeName = ieee ? kIeee45KneeName : kIec1050KneeName;
    const std::string rated = ieee ? "Vk" : "Ek";
    // The rated Rct is the full winding's.
    const std::optional<double> rctLimit = in.isFullTap ? cls.ratedRct : std::nullopt;
    c.figures = {figure("Ktap", in.kn),
                 figure("Kfull", full.k),
                 figure("Ek", ek),
                 figure("Vk", vk),
                 figure("recordVk", recordKnee(ieee ? in.t.fKneeVtg45 : in.t.fKneeVtg10)),
                 figure("Ie", std::nullopt),
                 figure("IeLimit", ieLimit),
                 figure("Rct", in.rct),
                 figure("RctLimit", rctLimit)};
    if (!ieee) {
        c.figures.push_back(figure("error", in.error));
        c.figures.push_back(figure("ratioLimit", kRatioLimitPx));
    }
    Parts parts;
    if (!turns) {
        parts.add(CheckResult::Inconclusive, why, remedy);
    } else {
        if (!vk)
            parts.add(CheckResult::Inconclusive, noKneeReason(kneeName), kGiveKnee);
        else if (atLeast(*vk, *ek))
            parts.add(CheckResult::Pass, "knee at or above " + rated);
        else
            parts.add(CheckResult::Fail, "knee below " + rated);
        IePart ie = judgeIe(in.t, *ek, *ieLimit);
        if (ie.result == CheckResult::Fail) ie.reason = "Ie(" + rated + ") above the rated Ie";
        c.figures[5] = ie.ie;
        parts.add(ie.result, ie.reason, ie.remedy);
    }
    if (rctLimit) {
        if (!in.rct)
            parts.add(CheckResult::Inconclusive, in.rctMissing->reason, in.rctMissing->remedy);
        else if (atMost(*in.rct, *rctLimit))
            parts.add(CheckResult::Pass, "Rct within the rated Rct");
        else
            parts.add(CheckResult::Fail, "Rct above the rated Rct");
    }
    if (!ieee) ratioPart(parts, in.error, kRatioLimitPx);
    remanencePart(parts, cls);
    parts.into(c);
    return c;
}

CheckOutcome meteringCheck(const TapInputs& in, const CtClass& cls) {
    CheckOutcome c{std::string(kCheckClass), CheckResult::Inconclusive, {}, {}};
    // The exciting current flows at the e.m.f. behind the winding's own resistance too, so
    // Rct belongs in E; leaving it out would understate the bound.
    std::optional<double> e, bound;
    if (in.isn) e = *in.isn * (cls.burdenOhms + in.rct.value_or(0));
    c.figures = {figure("Isn", in.isn),         figure("Zb", cls.burdenOhms),
                 figure("Rct", in.rct),         figure("E", e),
                 figure("Ie", std::nullopt),    figure("error", in.error),
                 figure("bound", std::nullopt), figure("limit", cls.accuracyPercent)};
    if (!in.isn) {
        decide(c, CheckResult::Inconclusive, "rated secondary current not known", kGiveIsn);
        return c;
    }
    const CurveReading r = excitingCurrentAt(in.t, *e);
    if (r.hasAmps()) c.figures[4] = figure("Ie", r.amps, r.kind == CurveReading::Kind::UpperBound);
    if (!in.error) {
        decide(c, CheckResult::Inconclusive, "ratio not measured", kGiveRatio);
    } else if (r.kind == CurveReading::Kind::NoCurve) {
        decide(c, CheckResult::Inconclusive, "no excitation curve", kGiveCurve);
    } else if (r.kind == CurveReading::Kind::AboveCurve) {
        decide(c, CheckResult::Inconclusive, "the curve does not reach E",
               cformat("run the excitation test up to %.4g V or above", *e));
    } else {
        // The record holds magnitudes only: the bound can show the class is met, never that
        // it is not.
        const double b = std::fabs(*in.error) + r.amps / *in.isn * 100;
        c.figures[6] = figure("bound", b, true);
        if (atMost(b, cls.accuracyPercent)) {
            c.result = CheckResult::Pass;
            c.reason = "the error bound is within the class";
            applyRctUnknown(c.result, c.reason, c.remedy, in.rctMissing);
        } else {
            decide(c, CheckResult::Inconclusive, "needs a current-injection test",
                   "test the ratio and phase error by current injection at rated current into "
                   "the rated burden");
        }
    }
    return c;
}

// IEC 61869-2 Table 206: the ratio error at rated current of TPX, and of TPY and TPZ.
constexpr double kRatioLimitTpx = 0.5;
constexpr double kRatioLimitTpyz = 1.0;
// A TPZ core's secondary loop time constant within 10 % of its rated Ts.
constexpr double kTpzTsTolerance = 0.1;
// The flux at which a TPZ core's magnetising inductance is read: 90 % of Eal, in its linear range
// below the knee.
constexpr double kTpzLmFraction = 0.9;

// TPZ on the full winding: Ts = Lm / (Rct + Rb) with Lm = E / (omega x Ie(E)) read from the curve
// at 90 % of Eal, the whole exciting current taken as magnetising (a gapped core's loss is small
// beside it), within 10 % of the rated Ts.
CheckOutcome tpzTimeConstantCheck(const TapInputs& in, const CtClass& cls,
                                  std::optional<double> eal, double frequency) {
    CheckOutcome c{std::string(kCheckTimeConstant), CheckResult::Inconclusive, {}, {}};
    const TransientRating& tr = cls.transient;
    std::optional<double> e, ie, lm, ts;
    if (eal) e = kTpzLmFraction * *eal;
    const auto low = tr.ts ? std::optional(*tr.ts * (1 - kTpzTsTolerance)) : std::nullopt;
    const auto high = tr.ts ? std::optional(*tr.ts * (1 + kTpzTsTolerance)) : std::nullopt;
    if (!tr.ts) {
        decide(c, CheckResult::Inconclusive, "rated Ts not given",
               "give the rated secondary loop time constant in the class (Ts=60ms)");
    } else if (!in.rct) {
        decide(c, CheckResult::Inconclusive, in.rctMissing->reason, in.rctMissing->remedy);
    } else if (!e) {
        decide(c, CheckResult::Inconclusive, "Eal not known",
               "give the rated figures of the class");
    } else {
        const CurveReading r = excitingCurrentAt(in.t, *e);
        if (r.kind == CurveReading::Kind::Value && r.amps > 0) {
            ie = r.amps;
            lm = *e / (2 * std::numbers::pi * frequency * r.amps);
            ts = *lm / (*in.rct + tr.rb);
            if (atLeast(*ts, *low) && atMost(*ts, *high))
                decide(c, CheckResult::Pass, "Ts within 10 % of the rated Ts");
            else
                decide(c, CheckResult::Fail, "Ts beyond 10 % of the rated Ts");
        } else if (r.kind == CurveReading::Kind::NoCurve) {
            decide(c, CheckResult::Inconclusive, "no excitation curve", kGiveCurve);
        } else if (r.kind == CurveReading::Kind::AboveCurve) {
            decide(c, CheckResult::Inconclusive, "the curve does not reach 0.9 x Eal",
                   cformat("run the excitation test up to %.4g V or above", *e));
        } else {
            decide(c, CheckResult::Inconclusive, "0.9 x Eal is below the curve",
                   cformat("run the excitation test from %.4g V or below", *e));
        }
    }
    c.figures = {figure("Ts", tr.ts),  figure("f", frequency), figure("Rct", in.rct),
                 figure("Rb", tr.rb),  figure("Eal", eal),     figure("E", e),
                 figure("Ie", ie),     figure("Lm", lm),       figure("TsMeasured", ts),
                 figure("TsLow", low), figure("TsHigh", high)};
    return c;
}

// TPX, TPY, TPZ: the core must carry the flux of the rated fault, Eal = Kssc x Ktd x (Rct + Rb) x
// Isr, below its knee (IEC 10/50, as for PX); with the ratio at rated current, the remanence and,
// for TPZ on the full winding, its secondary loop time constant in a check of its own.
void transientChecks(const TapInputs& in, const FullWinding& full, const CtClass& cls,
                     double recordFrequency, std::vector<CheckOutcome>& out) {
    CheckOutcome c{std::string(kCheckClass), CheckResult::Inconclusive, {}, {}};
    const TransientRating& tr = cls.transient;
    const double frequency = tr.frequency.value_or(recordFrequency);
    const TransientDimensioning dim = transientDimensioning(tr, frequency);
    const std::optional<double> ktd = dim.problem.empty() ? std::optional(dim.ktd) : std::nullopt;
    std::string why, remedy;
    const auto turns = turnsFraction(in, full, why, remedy);
    const double ratioLimit = tr.letter == TransientLetter::X ? kRatioLimitTpx : kRatioLimitTpyz;
    // The rated burden belongs to the full winding, as for 5P and 10P.
    std::optional<double> rb, eal;
    if (turns) rb = tr.rb * *turns;
    if (rb && in.isn && ktd)
        eal = transientLimitingEmf(tr.kssc, *ktd, in.rct.value_or(0), *rb, *in.isn);
    const auto vk = kneeVolts(in.knees.iec1050);
    c.figures = {
        figure("Kssc", tr.kssc),
        figure("Ktd", ktd),
        figure("f", frequency),
        figure("Tp", tr.tp),
        figure("Ts", tr.ts),
        figure("Ktap", in.kn),
        figure("Kfull", full.k),
        figure("Isr", in.isn),
        figure("Rct", in.rct),
        figure("Rb", rb),
        figure("Eal", eal),
        figure("Vk", vk),
        figure("recordVk", recordKnee(in.t.fKneeVtg10)),
        figure("error", in.error),
        figure("ratioLimit", ratioLimit),
        figure("Kr", cls.kr),
        figure("KrLimit", cls.lowRemanence ? std::optional(kRemanenceLimit) : std::nullopt)};
    Parts parts;
    if (!turns) {
        parts.add(CheckResult::Inconclusive, why, remedy);
    } else if (!in.isn) {
        parts.add(CheckResult::Inconclusive, "rated secondary current not known", kGiveIsn);
    } else if (!ktd) {
        parts.add(CheckResult::Inconclusive, "Ktd not known: " + dim.problem,
                  "give the class's Tp, Ts and duty cycle, or its Ktd=");
    } else if (!vk) {
        parts.add(CheckResult::Inconclusive, noKneeReason(kIec1050KneeName), kGiveKnee);
    } else {
        CheckResult result = atLeast(*vk, *eal) ? CheckResult::Pass : CheckResult::Fail;
        std::string reason =
            result == CheckResult::Pass ? "knee at or above Eal" : "knee below Eal";
        std::string rctRemedy;
        applyRctUnknown(result, reason, rctRemedy, in.rctMissing);
        parts.add(result, reason, rctRemedy);
    }
    ratioPart(parts, in.error, ratioLimit);
    remanencePart(parts, cls);
    parts.into(c);
    out.push_back(std::move(c));
    if (tr.letter == TransientLetter::Z && in.isFullTap)
        out.push_back(tpzTimeConstantCheck(in, cls, eal, frequency));
}

// An IEC measuring class is judged on its errors at the rated burden (records/Accuracy.h): every
// current with a limit PASS, one FAIL fails it, and a range that straddles a limit leaves it
// open.
CheckOutcome measuringCheck(const TapInputs& in, const TapAccuracy* acc) {
    CheckOutcome c{std::string(kCheckClass), CheckResult::Inconclusive, {}, {}};
    c.figures = {figure("Zb", acc ? std::optional(acc->burden.ohms) : std::nullopt),
                 figure("pf", acc ? std::optional(acc->burden.pf) : std::nullopt),
                 figure("Rct", in.rct)};
    if (!acc || !acc->problem.empty()) {
        c.reason = acc ? acc->problem : "no accuracy figures";
        return c;
    }
    Parts parts;
    for (const AccuracyPoint& p : acc->points) {
        const std::string at = cformat("at %g %%", p.percent);
        if (p.result == CheckResult::Fail)
            parts.add(CheckResult::Fail, "outside the class " + at);
        else if (p.result == CheckResult::Inconclusive)
            parts.add(CheckResult::Inconclusive, p.reason + " " + at,
                      p.beyondCurve ? cformat("run the excitation test up to %.4g V or above", p.e)
                                    : "measure the errors by current injection");
        else if (p.result == CheckResult::Pass)
            parts.add(CheckResult::Pass, "within the class " + at);
    }
    parts.into(c);
    applyRctUnknown(c.result, c.reason, c.remedy, in.rctMissing);
    return c;
}

// Keeps a test whose tap has no name identifiable in the list of missing items, by its number
// counted from 1.
std::string tapLabel(const TapAssessment& tap) {
    return tap.tap.empty() ? cformat("test %d", tap.test) : tap.tap;
}

} // namespace

bool atMost(double value, double limit) {
    return value <= limit + kLimitAllowance * std::fabs(limit);
}

bool atLeast(double value, double limit) {
    return value >= limit - kLimitAllowance * std::fabs(limit);
}

// Gives the exciting current at a voltage by interpolating between neighbouring points on
// logarithmic scales. The kind in the answer tells how far the amps can be relied on; for NoCurve
// and AboveCurve they are just 0.
CurveReading excitingCurrentAt(const TestResult& test, double volts) {
    // The curve's points in slot order; a point with a zero figure is an unused slot.
    std::vector<std::pair<double, double>> pts; // volts, amps
    for (std::size_t s = 0; s < test.dpAmps.size(); ++s)
        if (test.dpAmps[s] > 0 && test.dpVolts[s] > 0)
            pts.emplace_back(test.dpVolts[s], test.dpAmps[s]);
    if (pts.empty()) return {CurveReading::Kind::NoCurve, 0};
    // Pairs compare by volts first and then amps, so of two points at the same lowest voltage the
    // smaller current is taken. The search does not assume that the slots ascend.
    const auto lowest = std::min_element(pts.begin(), pts.end());
    if (volts < lowest->first) return {CurveReading::Kind::UpperBound, lowest->second};
    for (std::size_t k = 0; k < pts.size(); ++k) {
        const auto [v, i] = pts[k];
        // Catches an exact hit, including on the first point, which has no neighbour before it.
        // The bracket test below can then be strict, so the two voltages always differ and the
        // division is never by zero.
        if (v == volts) return {CurveReading::Kind::Value, i};
        if (k == 0) continue;
        // The first pair of neighbours whose voltages bracket E; a curve that is not
        // ascending everywhere is read where it first crosses E.
        const auto [pv, pi] = pts[k - 1];
        if ((pv < volts && volts < v) || (v < volts && volts < pv)) {
            // Between 10 V at 0.01 A and 1000 V at 1 A, 100 V lies halfway on the log scale, so f
            // is 0.5 and the current 0.1 A. The logarithms are defined because points with zero or
            // negative figures were left out.
            const double f = (std::log(volts) - std::log(pv)) / (std::log(v) - std::log(pv));
            return {CurveReading::Kind::Value,
                    std::exp(std::log(pi) + f * (std::log(i) - std::log(pi)))};
        }
    }
    // Above the highest point (a NaN E ends here too): never extrapolated.
    return {CurveReading::Kind::AboveCurve, 0};
}

const char* checkResultText(CheckResult result) {
    switch (result) {
    case CheckResult::Pass:
        return "PASS";
    case CheckResult::Fail:
        return "FAIL";
    case CheckResult::Inconclusive:
        return "INCONCLUSIVE";
    case CheckResult::NotApplicable:
        break;
    }
    return "N/A";
}

const char* verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "OK";
    case Verdict::NotOk:
        return "NOT OK";
    case Verdict::Incomplete:
        break;
    }
    return "INCOMPLETE";
}

// The pointer leads into this outcome's own list and is good only while that list is unchanged.
// The name must match exactly, in case as well.
const CheckFigure* CheckOutcome::figure(std::string_view name) const {
    for (const CheckFigure& f : figures)
        if (f.name == name) return &f;
    return nullptr;
}

// An unknown name and a figure listed without a value both give nullopt; use figure() to tell them
// apart.
std::optional<double> CheckOutcome::value(std::string_view name) const {
    const CheckFigure* f = figure(name);
    return f ? f->value : std::nullopt;
}

// Works out the knees of each test in record order and passes them on, for callers that do not
// already have them.
Assessment assess(const luTest& record, const CtRating& rating) {
    std::vector<StandardKnees> knees;
    for (int i = 0; i < std::clamp(record.numtests, 0, kMaxTests); ++i)
        knees.push_back(standardKnees(record.tests[static_cast<std::size_t>(i)]));
    return assess(record, rating, knees);
}

Assessment assess(const luTest& record, const CtRating& rating,
                  std::span<const StandardKnees> knees) {
    Assessment a;
    a.ctClass = rating.ctClass;
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    const StandardKnees noKnees;
    const auto kneesOf = [&](int i) -> const StandardKnees& {
        return static_cast<std::size_t>(i) < knees.size() ? knees[static_cast<std::size_t>(i)]
                                                          : noKnees;
    };
    const FullWinding full = findFullWinding(record, count, rating);
    // A measuring class is judged on the errors at its rated burden.
    const AccuracyReport accuracy = rating.ctClass.kind == CtClassKind::Measuring
                                        ? computeAccuracy(record, rating, {})
                                        : AccuracyReport{};
    if (full.k) {
        a.fullTap = full.tap;
        a.fullPrimary = full.primary;
        a.fullSecondary = full.secondary;
    }

    // Knee per turn is judged against the median over the record's taps with a knee.
    std::vector<double> perTurn;
    for (int i = 0; i < count; ++i)
        if (const auto v = voltsPerTurn(record.tests[static_cast<std::size_t>(i)], kneesOf(i)))
            perTurn.push_back(*v);
    std::optional<double> median;
    if (perTurn.size() >= 2) {
        std::sort(perTurn.begin(), perTurn.end());
        const std::size_t n = perTurn.size();
        median = n % 2 ? perTurn[n / 2] : (perTurn[n / 2 - 1] + perTurn[n / 2]) / 2;
    }

    for (int i = 0; i < count; ++i) {
        const TestResult& t = record.tests[static_cast<std::size_t>(i)];
        TapInputs in{t, kneesOf(i), tapName(t.nTapConnection), positiveRatio(t), {}, {}, {}, false};
        in.error = signedRatioError(t);
        TapAssessment tap;
        if (const auto it = rating.rctOhms.find(in.tap); it != rating.rctOhms.end())
            tap.rct = rctAtReference(it->second, rating);
        else if (showsWindingResistance(t) && t.fWindingRes > 0)
            tap.rct = rctAtReference(t.fWindingRes / 1000, rating); // the record keeps milliohms
        // Every e.m.f. and the rated-Rct check use the winding's resistance at 75 deg C.
        if (tap.rct)
            in.rct = tap.rct->ohms;
        else
            in.rctMissing = rctMissing(i + 1, in.tap, rating);
        if (rating.ratedSecondaryAmps)
            in.isn = rating.ratedSecondaryAmps;
        else if (t.fNamePlateDen > 0)
            in.isn = t.fNamePlateDen;
        in.isFullTap = full.k && !in.tap.empty() && in.tap == full.tap;

        tap.test = i + 1;
        tap.tap = in.tap;
        tap.primary = t.nNamePlateNum;
        tap.secondary = t.fNamePlateDen;
        tap.checks.push_back(polarityCheck(t));
        tap.checks.push_back(ratioCheck(in, rating.ratioTolerance()));
        tap.checks.push_back(kneePerTurnCheck(in, median, rating.kneeTolerance()));
        const CtClass& cls = rating.ctClass;
        switch (cls.kind) {
        case CtClassKind::C:
        case CtClassKind::K:
            relayingChecks(in, full, cls, tap.checks);
            break;
        case CtClassKind::T:
            tap.checks.push_back({std::string(kCheckClass),
                                  CheckResult::NotApplicable,
                                  "ratio by test only",
                                  {figure("v", cls.voltage)}});
            break;
        case CtClassKind::P:
            tap.checks.push_back(protectiveCheck(in, full, cls));
            break;
        case CtClassKind::PX:
        case CtClassKind::X:
            tap.checks.push_back(pxCheck(in, full, cls));
            break;
        case CtClassKind::Metering:
            tap.checks.push_back(meteringCheck(in, cls));
            break;
        case CtClassKind::Transient:
            // The record's frequency: 0 is 60 Hz, anything else 50 Hz.
            transientChecks(in, full, cls, record.frequency ? 50.0 : 60.0, tap.checks);
            break;
        case CtClassKind::Measuring:
            tap.checks.push_back(
                measuringCheck(in, static_cast<std::size_t>(i) < accuracy.taps.size()
                                       ? &accuracy.taps[static_cast<std::size_t>(i)]
                                       : nullptr));
            break;
        }
        a.taps.push_back(std::move(tap));
    }

    bool anyFail = false, anyOpen = false, anyPass = false;
    for (const TapAssessment& tap : a.taps) {
        for (const CheckOutcome& c : tap.checks) {
            anyFail = anyFail || c.result == CheckResult::Fail;
            anyPass = anyPass || c.result == CheckResult::Pass;
            if (c.result == CheckResult::Inconclusive) {
                anyOpen = true;
                a.missing.push_back(tapLabel(tap) + " " + c.check + ": " + c.reason +
                                    (c.remedy.empty() ? "" : ": " + c.remedy));
            }
        }
    }
    if (a.taps.empty()) a.missing.push_back("the record has no tests");
    if (anyFail)
        a.overall = Verdict::NotOk;
    else if (anyOpen || !anyPass)
        a.overall = Verdict::Incomplete;
    else
        a.overall = Verdict::Ok;
    return a;
}

} // namespace lumo
