// The assessment's lines of text: every number a check used, written so that an engineer
// can redo the sum by hand.

#include "core/CFormat.h"
#include "records/Assessment.h"
#include "records/DerivedFigures.h"
#include "records/StandardKnees.h"
#include "records/TransientFactor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumo {
namespace {

// The decimals of num(): about three significant figures.
int numDecimals(double x) {
    const double a = std::fabs(x);
    if (a >= 100 || a == 0) return 0;
    if (a >= 10) return 1;
    if (a >= 1) return 2;
    return std::min(9, 2 - static_cast<int>(std::floor(std::log10(a))));
}

// x with `decimals` decimals, no exponent, no trailing zeros.
std::string num(double x, int decimals) {
    std::string s = cformat("%.*f", decimals, x);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// About three significant figures, no exponent, no trailing zeros: 430, 2.1, 0.0523.
std::string num(double x) {
    return num(x, numDecimals(x));
}

// Lets callers pass a figure's value straight in: a missing one appears as "?" and the rest of the
// line still reads.
std::string num(const std::optional<double>& x) {
    return x ? num(*x) : "?";
}

// Ratios and ohms keep two decimals, as on the nameplate and the meter: 60.00, 0.30.
std::string two(double x, int decimals = 2) {
    return cformat("%.*f", decimals, x);
}

std::string signedPercent(double x, int decimals) {
    return cformat("%+.*f %%", decimals, x);
}

// A figure and the limit it was compared with are printed each in its usual number of decimals
// (valueDecimals, limitDecimals) where that shows how they compare. Where it would print them
// equal, or in the wrong order, though they differ (10.0002 A against 10 A, both "10"), this
// gives the fewest decimals, the same for both, that part them; nullopt keeps the usual ones.
// A figure on its limit (atMost and atLeast both hold) keeps them too.
std::optional<int> partingDecimals(double value, int valueDecimals, double limit,
                                   int limitDecimals) {
    if (atMost(value, limit) && atLeast(value, limit)) return std::nullopt;
    const auto shown = [](double x, int decimals) {
        return parseLeadingDouble(cformat("%.*f", decimals, std::fabs(x)));
    };
    const auto parted = [&](int vd, int ld) {
        const double v = shown(value, vd), l = shown(limit, ld);
        return value < limit ? v < l : v > l;
    };
    if (parted(valueDecimals, limitDecimals)) return std::nullopt;
    for (int d = std::max(valueDecimals, limitDecimals) + 1; d <= 15; ++d)
        if (parted(d, d)) return d;
    return std::nullopt;
}

// The figures of a comparison as a line prints them: each in num()'s usual decimals, or, where
// those would not show how the figure and its limit compare, all in the decimals that do.
struct Shown {
    std::optional<int> decimals; // set where the usual ones would not do
    std::string operator()(double x) const { return num(x, decimals.value_or(numDecimals(x))); }
};
Shown shownBeside(double value, double limit) {
    return {partingDecimals(value, numDecimals(value), limit, numDecimals(limit))};
}

// The decimals a factor needs for a product with `decimals` decimals: x s shown to d decimals
// takes x to d + log10(s) of its own (a ratio 120.145 for an error of +0.121 %).
int factorDecimals(int decimals, double scale, int usual) {
    const int d = decimals + static_cast<int>(std::ceil(std::log10(std::fabs(scale))));
    return std::clamp(d, usual, 15);
}

// A test whose tap code gave no name is still identifiable by its number.
std::string tapLabel(const TapAssessment& tap) {
    return tap.tap.empty() ? cformat("test %d", tap.test) : tap.tap;
}

// These two results often lack the figures for a full sum, so their lines lean on the reason text
// instead.
bool open(const CheckOutcome& c) {
    return c.result == CheckResult::Inconclusive || c.result == CheckResult::NotApplicable;
}

// ": RESULT", with the reason in brackets when the check stays open (how to give what it misses
// is the check's remedy, which the assessment page and lumo-cli show on a line of its own).
std::string ending(const CheckOutcome& c) {
    std::string s = std::string(": ") + checkResultText(c.result);
    // The reason of a PASS or FAIL is left out here; the line builders print the figures behind
    // it.
    if (open(c) && !c.reason.empty()) s += " (" + c.reason + ")";
    return s;
}

std::string compare(double value, double limit) {
    return atMost(value, limit) ? " <= " : " > ";
}

// "(600/5, Rct 0.30 ohm as measured)", or with the winding's temperature "(600/5, Rct 0.300 Ω
// at 20 °C = 0.365 Ω at 75 °C)": the checks use the value at 75 °C.
std::string nameplateAndRct(const TapAssessment& tap, const CheckOutcome& c) {
    const auto rct = c.value("Rct");
    std::string s = cformat(" (%d/%s, ", tap.primary, num(tap.secondary).c_str());
    if (!rct) return s + "Rct not known)";
    if (tap.rct && tap.rct->corrected()) return s + rctReferenceText(*tap.rct) + ")";
    return s + "Rct " + two(*rct) + " ohm as measured)";
}

// Tells the class lines whether a turns factor must be shown. The ratios are floating-point
// figures, hence the relative margin instead of equality; a missing ratio counts as not full.
bool isFullWinding(const CheckOutcome& c) {
    const auto ktap = c.value("Ktap"), kfull = c.value("Kfull");
    return ktap && kfull && std::fabs(*ktap / *kfull - 1) < 1e-9;
}

// The tap's turns against the full winding: by primary amps when the secondaries agree, as
// the nameplates read ("300/600"), else by the ratios.
std::string turnsText(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c,
                      bool inverse = false) {
    // With equal secondaries the primaries alone give the turns fraction: 300/5 on a 600/5 winding
    // gives "300/600", or "600/300" when inverse.
    if (tap.secondary == a.fullSecondary)
        return inverse ? cformat("%d/%d", a.fullPrimary, tap.primary)
                       : cformat("%d/%d", tap.primary, a.fullPrimary);
    // With unequal secondaries the primaries would mislead: 300/5 against 600/1 must read
    // "60.00/600.00". Both ratios need values here, as they are dereferenced.
    const std::string ktap = two(*c.value("Ktap")), kfull = two(*c.value("Kfull"));
    return inverse ? kfull + "/" + ktap : ktap + "/" + kfull;
}

// "Ie(430 V) = 2.1 A <= 10 A", "Ie(12 V) <= 0.01 A (below the curve) <= 10 A",
// "Ie(430 V) = no value, limit 10 A". Without a limit here, ieDecimals gives the current's
// decimals where a figure computed from it is compared later in the line.
std::string ieText(double e, const CheckFigure* ie, std::optional<double> limit,
                   std::optional<int> ieDecimals = std::nullopt) {
    std::string s = "Ie(" + num(e) + " V)";
    if (!ie || !ie->value)
        return s + " = no value" + (limit ? ", limit " + num(*limit) + " A" : "");
    const double amps = *ie->value;
    if (!limit) {
        s += (ie->upperBound ? " <= " : " = ") + num(amps, ieDecimals.value_or(numDecimals(amps))) +
             " A";
        return ie->upperBound ? s + " (below the curve)" : s;
    }
    const Shown shown = shownBeside(amps, *limit);
    const std::string a = shown(amps), l = shown(*limit);
    s += (ie->upperBound ? " <= " : " = ") + a + " A";
    if (ie->upperBound) s += " (below the curve)";
    if (ie->upperBound && !atMost(amps, *limit)) return s + ", limit " + l + " A";
    return s + compare(amps, *limit) + l + " A";
}

// The record's own knee differs enough from the standard's to be worth showing beside it; by
// more than a quarter, the curve is worth a look before the figure is trusted.
constexpr double kKneeDifferencePercent = 2.0;
constexpr double kKneeDisagreementPercent = 25.0;

// "knee by IEEE C57.13 45° tangent: 186 V", and the record's knee by the device's rule after
// it where the two differ by more than 2 % ("(record's IEEE 45 Deg knee: 178 V)"), with a word
// where they differ by more than a quarter.
std::string kneeText(std::string_view kneeName, double standard, std::string_view recordLabel,
                     std::optional<double> record) {
    std::string s = "knee by " + std::string(kneeName) + ": " + num(standard) + " V";
    if (!record) return s;
    const double apart = std::fabs(*record / standard - 1) * 100;
    if (apart > kKneeDifferencePercent) {
        s += " (record's " + std::string(recordLabel) + " knee: " + num(*record) + " V";
        if (apart > kKneeDisagreementPercent)
            s += "; the two differ by more than a quarter: look at the curve";
        s += ")";
    }
    return s;
}

// Where the standard's knee is missing, the record's own, if any: " (record's IEC 10/50 knee:
// 300 V)".
std::string recordKneeAlone(std::string_view recordLabel, std::optional<double> record) {
    // The empty string lets callers append the result without testing it.
    return record ? " (record's " + std::string(recordLabel) + " knee: " + num(*record) + " V)"
                  : std::string();
}

// The decimals of a ratio error and its limit where the error's usual four and the limit's own
// would not show how they compare.
constexpr int kRatioErrorDecimals = 4;
std::optional<int> errorDecimals(double error, double limit) {
    return partingDecimals(std::fabs(error), kRatioErrorDecimals, limit, numDecimals(limit));
}

// The ratio error as LUMO's own pages write it (signedRatioErrorText), or in `decimals` where
// those part it from its limit: "+0.1200 %".
std::string errorText(double error, std::optional<int> decimals) {
    return (decimals ? signedPercent(error, *decimals) : signedRatioErrorText(error) + " %");
}

std::string ratioPartText(const CheckOutcome& c) {
    const auto error = c.value("error");
    const double limit = c.value("ratioLimit").value_or(0);
    if (!error) return "ratio not measured";
    const auto d = errorDecimals(*error, limit);
    return "ratio " + errorText(*error, d) +
           (atMost(std::fabs(*error), limit) ? " within " : " beyond ") +
           num(limit, d.value_or(numDecimals(limit))) + " %";
}

std::string ratioLine(const TapAssessment& tap, const CheckOutcome& c) {
    const auto km = c.value("Kmeas"), kn = c.value("Kn"), error = c.value("error");
    std::string s = "Ratio " + tapLabel(tap);
    if (!km || !kn || !error) return s + ending(c);
    // A FAIL shows the tolerance; where the error and the tolerance would print alike, both get
    // the decimals that part them. Where the error lies so near the tolerance that the ratios'
    // own two decimals could not tell it from it, the ratios get enough to recompute it.
    const auto tolerance = c.value("tolerance");
    std::optional<int> d;
    bool near = false;
    if (c.result == CheckResult::Fail && tolerance) {
        d = errorDecimals(*error, *tolerance);
        near =
            partingDecimals(std::fabs(*error), 2, *tolerance, numDecimals(*tolerance)).has_value();
    }
    const int kd = near ? factorDecimals(d.value_or(kRatioErrorDecimals), 100 / *kn, 2) : 2;
    s += ": " + two(*km, kd) + " against " + two(*kn, kd) + " (" + errorText(*error, d) + ")";
    if (c.result == CheckResult::Fail)
        s += " beyond " + (d ? num(*tolerance, *d) : num(tolerance)) + " %";
    return s + ending(c);
}

std::string kneePerTurnLine(const TapAssessment& tap, const CheckOutcome& c) {
    std::string s = "Knee per turn " + tapLabel(tap);
    const auto vk = c.value("Vk45"), record = c.value("recordVk45"), perTurn = c.value("perTurn");
    if (!vk) return s + recordKneeAlone("IEEE 45 Deg", record) + ending(c);
    s += ": " + kneeText(kIeee45KneeName, *vk, "IEEE 45 Deg", record);
    if (!perTurn) return s + ending(c);
    s += "; " + num(*vk) + " V / " + two(*c.value("K")) + " = " + num(*perTurn) + " V";
    const auto median = c.value("median"), deviation = c.value("deviation");
    const auto tolerance = c.value("tolerance");
    if (median && deviation) {
        std::optional<int> d;
        if (c.result == CheckResult::Fail && tolerance)
            d = partingDecimals(std::fabs(*deviation), 1, *tolerance, numDecimals(*tolerance));
        s += " against the median " + num(*median) + " V (" +
             cformat("%+.*f %%", d.value_or(1), *deviation) + ")";
        if (c.result == CheckResult::Fail)
            s += " beyond " + (d ? num(*tolerance, d.value_or(1)) : num(tolerance)) + " %";
    }
    return s + ending(c);
}

std::string kneeClassLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    std::string s = a.ctClass.text + " knee at " + tapLabel(tap);
    const auto vk = c.value("Vk45"), record = c.value("recordVk45"), v = c.value("V"),
               limit = c.value("limit");
    if (!v || !limit) return s + ending(c);
    if (!vk) return s + recordKneeAlone("IEEE 45 Deg", record) + ending(c);
    // Where the knee and 0.7 x V would print alike, V too gets the decimals that show the sum.
    const Shown shown = shownBeside(*vk, *limit);
    return s + ": " + kneeText(kIeee45KneeName, *vk, "IEEE 45 Deg", record) + "; " + shown(*vk) +
           " V" + (atLeast(*vk, *limit) ? " >= " : " < ") + "0.7 x " + shown(*v) +
           " V = " + shown(*limit) + " V" + ending(c);
}

std::string relayingLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    const std::string head = a.ctClass.text + " at " + tapLabel(tap);
    const auto v = c.value("V"), e = c.value("E"), isn = c.value("Isn");
    if (!v || !e || !isn) return head + ending(c);
    std::string s = head + nameplateAndRct(tap, c) + ": ";
    // On the full winding V equals the rated v, so the scaling step is omitted.
    if (!isFullWinding(c))
        s += "V = " + num(c.value("v")) + " x " + turnsText(a, tap, c) + " = " + num(*v) + " V; ";
    const auto rct = c.value("Rct");
    // 20 x Isn is written as one number, 100 for a 5 A secondary. An unknown Rct enters the sum as
    // 0, while the bracket after the tap says it is not known.
    s += "E = " + num(*v) + " + " + num(20 * *isn) + " x " + (rct ? two(*rct) : "0") + " = " +
         num(*e) + " V; ";
    return s + ieText(*e, c.figure("Ie"), c.value("limit")) + ending(c);
}

std::string protectiveLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    const std::string head = a.ctClass.text + " at " + tapLabel(tap);
    const auto zb = c.value("Zb"), pf = c.value("pf"), e = c.value("E"), isn = c.value("Isn");
    if (!zb || !pf || !e || !isn) return head + ending(c);
    const double alf = a.ctClass.alf;
    const auto rct = c.value("Rct");
    std::string s =
        head + nameplateAndRct(tap, c) + ": Zb = " + num(a.ctClass.va) + " / " + num(*isn) + "^2";
    if (!isFullWinding(c)) s += " x " + turnsText(a, tap, c);
    // The burden's resistance and reactance, each in the two decimals of an ohm figure, beside
    // the winding's resistance: E = ALF x Isn x |Rct + R + jX|.
    const double r = *zb * *pf, x = *zb * std::sqrt(std::max(0.0, 1 - *pf * *pf));
    s += " = " + num(*zb) + " ohm at pf " + two(*pf, 1) + "; E = " + num(alf) + " x " + num(*isn) +
         " x |" + (rct ? two(*rct) : "0") + " + " + two(r);
    if (x > 0) s += " + j" + two(x);
    s += "| = " + num(*e) + " V; ";
    const CheckFigure* composite = c.figure("composite");
    const double limit = a.ctClass.compositePercent;
    // Where the composite error and its limit would print alike, both get the decimals that
    // part them, and Ie enough to recompute the error.
    Shown shown;
    std::optional<int> ieDecimals;
    if (composite && composite->value) shown = shownBeside(*composite->value, limit);
    if (shown.decimals) ieDecimals = factorDecimals(*shown.decimals, 100 / (alf * *isn), 0);
    s += ieText(*e, c.figure("Ie"), std::nullopt, ieDecimals);
    if (composite && composite->value) {
        const double ie = *c.value("Ie");
        s += "; composite " + std::string(composite->upperBound ? "<= " : "= ") +
             num(ie, ieDecimals.value_or(numDecimals(ie))) + " / " + num(alf * *isn) + " = " +
             shown(*composite->value) + " %" + compare(*composite->value, limit) + shown(limit) +
             " %";
    }
    return s + "; " + ratioPartText(c) + ending(c);
}

std::string pxLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    const std::string head = a.ctClass.text + " at " + tapLabel(tap);
    const auto ek = c.value("Ek"), ieLimit = c.value("IeLimit");
    if (!ek || !ieLimit) return head + ending(c);
    std::string s = head + nameplateAndRct(tap, c) + ": ";
    // IEEE's class X: its knee by the 45 deg tangent, named Vk, and no ratio part.
    const bool ieee = a.ctClass.kind == CtClassKind::X;
    const std::string rated = ieee ? "Vk" : "Ek";
    const std::string_view kneeName = ieee ? kIeee45KneeName : kIec1050KneeName;
    const char* recordName = ieee ? "IEEE 45 Deg" : "IEC 10/50";
    if (!isFullWinding(c))
        s += rated + " = " + num(a.ctClass.ek) + " x " + turnsText(a, tap, c) + " = " + num(*ek) +
             " V; Ie limit = " + num(a.ctClass.ie) + " x " + turnsText(a, tap, c, true) + " = " +
             num(*ieLimit) + " A; ";
    const auto vk = c.value("Vk"), record = c.value("recordVk");
    if (vk) {
        const Shown shown = shownBeside(*vk, *ek);
        s += kneeText(kneeName, *vk, recordName, record) + "; " + shown(*vk) + " V" +
             (atLeast(*vk, *ek) ? " >= " : " < ") + rated + " " + shown(*ek) + " V";
    } else {
        s += "no knee by " + std::string(kneeName) + " on the curve" +
             recordKneeAlone(recordName, record);
    }
    s += "; " + ieText(*ek, c.figure("Ie"), *ieLimit);
    if (const auto rctLimit = c.value("RctLimit")) {
        const auto rct = c.value("Rct");
        if (rct) {
            const int d = partingDecimals(*rct, 2, *rctLimit, 2).value_or(2);
            s += "; Rct " + two(*rct, d) + compare(*rct, *rctLimit) + two(*rctLimit, d) + " ohm";
        } else {
            s += "; Rct not known (rated " + two(*rctLimit) + " ohm)";
        }
    }
    if (ieee) return s + ending(c);
    return s + "; " + ratioPartText(c) + ending(c);
}

std::string meteringLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    const std::string head = a.ctClass.text + " at " + tapLabel(tap);
    const auto e = c.value("E"), isn = c.value("Isn");
    if (!e || !isn) return head + ending(c);
    const auto rct = c.value("Rct");
    std::string s = head + nameplateAndRct(tap, c) + ": E = " + num(*isn) + " x (" +
                    num(a.ctClass.burdenOhms) + " + " + (rct ? two(*rct) : "0") + ") = " + num(*e) +
                    " V; " + ieText(*e, c.figure("Ie"), std::nullopt);
    const auto error = c.value("error"), ie = c.value("Ie"), bound = c.value("bound");
    const double limit = a.ctClass.accuracyPercent;
    if (error && ie && bound) {
        // Where the bound and the class would print alike, both get the decimals that part
        // them, and the error and Ie enough to recompute the bound.
        const Shown shown = shownBeside(*bound, limit);
        const std::optional<int>& d = shown.decimals;
        const std::string ieShown = d ? num(*ie, factorDecimals(*d, 100 / *isn, 0)) : num(*ie);
        s += "; bound = " + two(std::fabs(*error), std::max(2, d.value_or(2))) + " + " + ieShown +
             " / " + num(*isn) + " x 100 = " + shown(*bound) + " %" + compare(*bound, limit) +
             shown(limit) + " %";
    } else if (!error)
        s += "; ratio not measured";
    return s + ending(c);
}

std::string milliseconds(double seconds) {
    return num(seconds * 1000) + " ms";
}

// "TPY": the class line at the head of the page gives its whole text.
std::string transientName(const CtClass& cls) {
    const TransientLetter l = cls.transient.letter;
    return l == TransientLetter::X ? "TPX" : l == TransientLetter::Y ? "TPY" : "TPZ";
}

std::string transientLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    const std::string head = transientName(a.ctClass) + " at " + tapLabel(tap);
    const auto ktd = c.value("Ktd"), rb = c.value("Rb"), isr = c.value("Isr"), eal = c.value("Eal");
    if (!rb || !isr || !ktd || !eal) return head + ending(c);
    const TransientRating& tr = a.ctClass.transient;
    const double f = *c.value("f");
    std::string s = head + nameplateAndRct(tap, c) + ": Ktd = " + two(*ktd) + " (" +
                    (tr.ktd ? std::string("given") : transientDimensioning(tr, f).formula) +
                    cformat(", %g Hz)", f);
    const auto rct = c.value("Rct");
    s += "; Eal = " + num(tr.kssc) + " x " + two(*ktd) + " x (" + (rct ? two(*rct) : "0") + " + " +
         two(tr.rb) + (isFullWinding(c) ? "" : " x " + turnsText(a, tap, c)) + ") x " + num(*isr) +
         " = " + num(*eal) + " V; ";
    const auto vk = c.value("Vk"), record = c.value("recordVk");
    if (vk) {
        const Shown shown = shownBeside(*vk, *eal);
        s += kneeText(kIec1050KneeName, *vk, "IEC 10/50", record) + "; " + shown(*vk) + " V" +
             (atLeast(*vk, *eal) ? " >= " : " < ") + "Eal " + shown(*eal) + " V";
    } else {
        s += "no knee by " + std::string(kIec1050KneeName) + " on the curve" +
             recordKneeAlone("IEC 10/50", record);
    }
    s += "; " + ratioPartText(c);
    // Kr where it was given; "remanence not measured" ends the line where it was not.
    if (const auto kr = c.value("Kr")) {
        const auto limit = c.value("KrLimit");
        s += "; Kr " + num(*kr) + " %" +
             (limit ? compare(*kr, *limit) + num(*limit) + " %" : std::string(" (no limit)"));
    }
    return s + ending(c);
}

// "TPZ Ts at X1-X5: Lm = 202 V / (2 pi 50 Hz x 4.66 A) = 0.138 H; Ts = 0.138 H / (0.30 + 2.00)
// ohm = 60 ms within 54 ms to 66 ms: PASS".
std::string timeConstantLine(const TapAssessment& tap, const CheckOutcome& c) {
    std::string s = "TPZ Ts at " + tapLabel(tap);
    const auto e = c.value("E"), ie = c.value("Ie"), lm = c.value("Lm"), ts = c.value("TsMeasured"),
               rct = c.value("Rct"), low = c.value("TsLow"), high = c.value("TsHigh");
    if (!e || !ie || !lm || !ts || !rct || !low || !high) return s + ending(c);
    const double f = *c.value("f"), rb = *c.value("Rb");
    return s + ": Lm = " + num(*e) + " V / (2 pi " + cformat("%g", f) + " Hz x " + num(*ie) +
           " A) = " + num(*lm) + " H; Ts = " + num(*lm) + " H / (" + two(*rct) + " + " + two(rb) +
           ") ohm = " + milliseconds(*ts) +
           (atLeast(*ts, *low) && atMost(*ts, *high) ? " within " : " outside ") +
           milliseconds(*low) + " to " + milliseconds(*high) + ending(c);
}

} // namespace

std::string formatCheckLine(const Assessment& assessment, const TapAssessment& tap,
                            const CheckOutcome& check) {
    if (check.check == kCheckPolarity)
        return "Polarity: " + check.reason + ": " + checkResultText(check.result);
    if (check.check == kCheckRatio) return ratioLine(tap, check);
    if (check.check == kCheckKneePerTurn) return kneePerTurnLine(tap, check);
    if (check.check == kCheckKneeClass) return kneeClassLine(assessment, tap, check);
    if (check.check == kCheckTimeConstant) return timeConstantLine(tap, check);
    switch (assessment.ctClass.kind) {
    case CtClassKind::C:
    case CtClassKind::K:
        return relayingLine(assessment, tap, check);
    case CtClassKind::T:
        break;
    case CtClassKind::P:
        return protectiveLine(assessment, tap, check);
    case CtClassKind::PX:
    case CtClassKind::X:
        return pxLine(assessment, tap, check);
    case CtClassKind::Metering:
        return meteringLine(assessment, tap, check);
    case CtClassKind::Transient:
        return transientLine(assessment, tap, check);
    case CtClassKind::Measuring: {
        const auto zb = check.value("Zb"), pf = check.value("pf");
        if (!zb || !pf) break;
        return assessment.ctClass.text + " at " + tapLabel(tap) + nameplateAndRct(tap, check) +
               ": errors at Zb = " + num(*zb) + " ohm, pf " + num(*pf) +
               " over the core's loss angle, each current against its limit (the Accuracy "
               "page)" +
               ending(check);
    }
    }
    return assessment.ctClass.text + " at " + tapLabel(tap) + ending(check);
}

std::string formatVerdictLine(const Assessment& assessment) {
    return std::string("Overall Assessment: ") + verdictText(assessment.overall);
}

} // namespace lumo
