// The assessment's lines of text: every number a check used, written so that an engineer
// can redo the sum by hand.

#include "core/CFormat.h"
#include "records/Assessment.h"
#include "records/StandardKnees.h"

#include <cmath>

namespace lumo {
namespace {

// About three significant figures, no exponent, no trailing zeros: 430, 2.1, 0.0523.
std::string num(double x) {
    // Decimals are picked from the magnitude so that about three figures remain: 99.96 falls in
    // the one-decimal band, prints as "100.0" and is trimmed to "100".
    const double a = std::fabs(x);
    int decimals = 0;
    // Zero is caught here because log10(0) has no finite value to turn into a number of decimals.
    // In the last branch 0.0523 has floor(log10) = -2, so it gets 4 decimals; the cap of 9 bounds
    // very small figures.
    if (a >= 100 || a == 0)
        decimals = 0;
    else if (a >= 10)
        decimals = 1;
    else if (a >= 1)
        decimals = 2;
    else
        decimals = std::min(9, 2 - static_cast<int>(std::floor(std::log10(a))));
    std::string s = cformat("%.*f", decimals, x);
    // Zeros are trimmed only behind a decimal point; without this test "430" would lose its last
    // digit.
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        // A whole number such as "2.00" is left as "2." by the trim, so the point goes too.
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative that rounds away prints as "-0.000000000" and trims to "-0"; the sign is
    // dropped.
    return s == "-0" ? "0" : s;
}

// Lets callers pass a figure's value straight in: a missing one appears as "?" and the rest of the
// line still reads.
std::string num(const std::optional<double>& x) {
    return x ? num(*x) : "?";
}

// Ratios and ohms keep two decimals, as on the nameplate and the meter: 60.00, 0.30.
std::string two(double x) {
    return cformat("%.2f", x);
}

// The plus is written as well, so the direction of an error is visible in either case.
std::string signedPercent(double x) {
    return cformat("%+.2f %%", x);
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

// ": RESULT", with the reason in brackets when the check stays open.
std::string ending(const CheckOutcome& c) {
    std::string s = std::string(": ") + checkResultText(c.result);
    // The reason of a PASS or FAIL is left out here; the line builders print the figures behind
    // it.
    if (open(c) && !c.reason.empty()) s += " (" + c.reason + ")";
    return s;
}

// The limit itself counts as met. The unrounded values are compared while the text is rounded, so
// 10.004 against 10 reads "10 > 10".
std::string compare(double value, double limit) {
    return value <= limit ? " <= " : " > ";
}

// "(600/5, Rct 0.30 ohm)".
std::string nameplateAndRct(const TapAssessment& tap, const CheckOutcome& c) {
    const auto rct = c.value("Rct");
    return cformat(" (%d/%s, ", tap.primary, num(tap.secondary).c_str()) +
           (rct ? "Rct " + two(*rct) + " ohm)" : std::string("Rct not known)"));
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
// "Ie(430 V) = no value, limit 10 A".
std::string ieText(double e, const CheckFigure* ie, std::optional<double> limit) {
    std::string s = "Ie(" + num(e) + " V)";
    // A missing figure and a figure without a value read the same, and the limit is still shown so
    // the reader knows what Ie was to be held against.
    if (!ie || !ie->value)
        return s + " = no value" + (limit ? ", limit " + num(*limit) + " A" : "");
    s += (ie->upperBound ? " <= " : " = ") + num(*ie->value) + " A";
    if (ie->upperBound) s += " (below the curve)";
    if (limit) {
        // An upper bound over the limit decides nothing: "at most 12 A" may lie on either side of
        // 10 A, so the limit is only named. A bound at or below the limit does settle it and gets
        // the " <= ".
        if (ie->upperBound && *ie->value > *limit)
            s += ", limit " + num(*limit) + " A";
        else
            s += compare(*ie->value, *limit) + num(*limit) + " A";
    }
    return s;
}

// The record's own knee differs enough from the standard's to be worth showing beside it.
constexpr double kKneeDifferencePercent = 2.0;

// "knee by IEEE C57.13 45° tangent: 186 V", and the record's knee by the device's rule after
// it where the two differ by more than 2 % ("(record's IEEE 45 Deg knee: 178 V)").
std::string kneeText(std::string_view kneeName, double standard, std::string_view recordLabel,
                     std::optional<double> record) {
    std::string s = "knee by " + std::string(kneeName) + ": " + num(standard) + " V";
    // The difference is relative to the standard's knee and counts in both directions: 178 V
    // against 186 V is -4.3 %, so it is shown; 184 V is -1.1 % and is not.
    if (record && std::fabs(*record / standard - 1) * 100 > kKneeDifferencePercent)
        s += " (record's " + std::string(recordLabel) + " knee: " + num(*record) + " V)";
    return s;
}

// Where the standard's knee is missing, the record's own, if any: " (record's IEC 10/50 knee:
// 300 V)".
std::string recordKneeAlone(std::string_view recordLabel, std::optional<double> record) {
    // The empty string lets callers append the result without testing it.
    return record ? " (record's " + std::string(recordLabel) + " knee: " + num(*record) + " V)"
                  : std::string();
}

// The closing ratio part shared by the protective and PX lines. The sign is kept in the text but
// ignored in the comparison: -0.62 % is within 1 %.
std::string ratioPartText(const CheckOutcome& c) {
    const auto error = c.value("error");
    const double limit = c.value("ratioLimit").value_or(0);
    if (!error) return "ratio not measured";
    return "ratio " + signedPercent(*error) +
           (std::fabs(*error) <= limit ? " within " : " beyond ") + num(limit) + " %";
}

std::string ratioLine(const TapAssessment& tap, const CheckOutcome& c) {
    const auto km = c.value("Kmeas"), kn = c.value("Kn"), error = c.value("error");
    std::string s = "Ratio " + tapLabel(tap);
    // Without all three figures there is no comparison to write, so the line goes straight to the
    // result and its reason.
    if (!km || !kn || !error) return s + ending(c);
    s += ": " + two(*km) + " against " + two(*kn) + " (" + signedPercent(*error) + ")";
    if (c.result == CheckResult::Fail) s += " beyond " + num(c.value("tolerance")) + " %";
    return s + ending(c);
}

// Built in stages, each needing one more figure: the knee, then its value per turn, then the
// median. The line stops at the first gap and still ends with the result.
std::string kneePerTurnLine(const TapAssessment& tap, const CheckOutcome& c) {
    std::string s = "Knee per turn " + tapLabel(tap);
    const auto vk = c.value("Vk45"), record = c.value("recordVk45"), perTurn = c.value("perTurn");
    if (!vk) return s + recordKneeAlone("IEEE 45 Deg", record) + ending(c);
    s += ": " + kneeText(kIeee45KneeName, *vk, "IEEE 45 Deg", record);
    if (!perTurn) return s + ending(c);
    // K can be dereferenced because perTurn is Vk45 / K. Example: 186 V / 60.00 = 3.1 V.
    s += "; " + num(*vk) + " V / " + two(*c.value("K")) + " = " + num(*perTurn) + " V";
    const auto median = c.value("median"), deviation = c.value("deviation");
    if (median && deviation) {
        s += " against the median " + num(*median) + " V (" + cformat("%+.1f %%", *deviation) + ")";
        if (c.result == CheckResult::Fail) s += " beyond " + num(c.value("tolerance")) + " %";
    }
    return s + ending(c);
}

std::string kneeClassLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    std::string s = a.ctClass.text + " knee at " + tapLabel(tap);
    const auto vk = c.value("Vk45"), record = c.value("recordVk45"), v = c.value("V"),
               limit = c.value("limit");
    // V and the limit are tested before the knee: without them even the record's own knee is left
    // out.
    if (!v || !limit) return s + ending(c);
    if (!vk) return s + recordKneeAlone("IEEE 45 Deg", record) + ending(c);
    // The sense is the reverse of the current limits: the knee must reach the limit. With V = 200
    // V the limit is 140 V, and a knee of 186 V reads " >= ".
    return s + ": " + kneeText(kIeee45KneeName, *vk, "IEEE 45 Deg", record) + "; " + num(*vk) +
           " V" + (*vk >= *limit ? " >= " : " < ") + "0.7 x " + num(*v) + " V = " + num(*limit) +
           " V" + ending(c);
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
    const auto rb = c.value("Rb"), e = c.value("E"), isn = c.value("Isn");
    if (!rb || !e || !isn) return head + ending(c);
    const double alf = a.ctClass.alf;
    const auto rct = c.value("Rct");
    std::string s =
        head + nameplateAndRct(tap, c) + ": Rb = " + num(a.ctClass.va) + " / " + num(*isn) + "^2";
    // The burden scales with the turns: 15 VA at 5 A is 0.6 ohm on the full winding and 0.3 ohm at
    // 300/600. With ALF 20 and Rct 0.15 ohm, E is then 20 x 5 x 0.45 = 45 V.
    if (!isFullWinding(c)) s += " x " + turnsText(a, tap, c);
    s += " = " + num(*rb) + " ohm; E = " + num(alf) + " x " + num(*isn) + " x (" +
         (rct ? two(*rct) : "0") + " + " + num(*rb) + ") = " + num(*e) + " V; ";
    // No limit in amps is passed, because this class compares Ie as a percentage in the composite
    // part that follows.
    s += ieText(*e, c.figure("Ie"), std::nullopt);
    // The whole figure is fetched, not just its value, because its upperBound flag chooses between
    // "<= " and "= ".
    const CheckFigure* composite = c.figure("composite");
    if (composite && composite->value) {
        const double limit = a.ctClass.compositePercent;
        s += "; composite " + std::string(composite->upperBound ? "<= " : "= ") +
             num(*c.value("Ie")) + " / " + num(alf * *isn) + " = " + num(*composite->value) + " %" +
             compare(*composite->value, limit) + num(limit) + " %";
    }
    return s + "; " + ratioPartText(c) + ending(c);
}

std::string pxLine(const Assessment& a, const TapAssessment& tap, const CheckOutcome& c) {
    const std::string head = a.ctClass.text + " at " + tapLabel(tap);
    const auto ek = c.value("Ek"), ieLimit = c.value("IeLimit");
    if (!ek || !ieLimit) return head + ending(c);
    std::string s = head + nameplateAndRct(tap, c) + ": ";
    // The two limits scale in opposite directions: at half the turns Ek halves and the permitted
    // Ie doubles, so the second factor is the inverse, 600/300 for 300/600.
    if (!isFullWinding(c))
        s += "Ek = " + num(a.ctClass.ek) + " x " + turnsText(a, tap, c) + " = " + num(*ek) +
             " V; Ie limit = " + num(a.ctClass.ie) + " x " + turnsText(a, tap, c, true) + " = " +
             num(*ieLimit) + " A; ";
    const auto vk = c.value("Vk"), record = c.value("recordVk");
    s += vk ? kneeText(kIec1050KneeName, *vk, "IEC 10/50", record) + "; " + num(*vk) + " V" +
                  (*vk >= *ek ? " >= " : " < ") + "Ek " + num(*ek) + " V"
            : "no knee by " + std::string(kIec1050KneeName) + " on the curve" +
                  recordKneeAlone("IEC 10/50", record);
    s += "; " + ieText(*ek, c.figure("Ie"), *ieLimit);
    // A check without this limit, as on a tap below the full winding, gets no resistance part.
    if (const auto rctLimit = c.value("RctLimit")) {
        const auto rct = c.value("Rct");
        s += rct ? "; Rct " + two(*rct) + compare(*rct, *rctLimit) + two(*rctLimit) + " ohm"
                 : "; Rct not known (rated " + two(*rctLimit) + " ohm)";
    }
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
    // The error's size and the exciting current's share simply add up: 0.20 % with 0.005 A at 5 A
    // gives 0.3 %. If only Ie is missing nothing is added, as the Ie text already says "no value".
    if (error && ie && bound)
        s += "; bound = " + two(std::fabs(*error)) + " + " + num(*ie) + " / " + num(*isn) +
             " x 100 = " + num(*bound) + " %" + compare(*bound, limit) + num(limit) + " %";
    else if (!error)
        s += "; ratio not measured";
    return s + ending(c);
}

} // namespace

std::string formatCheckLine(const Assessment& assessment, const TapAssessment& tap,
                            const CheckOutcome& check) {
    // The reason is the finding itself here, so it is printed for every result and ending() is not
    // used, which would repeat it for an open check.
    if (check.check == kCheckPolarity)
        return "Polarity: " + check.reason + ": " + checkResultText(check.result);
    if (check.check == kCheckRatio) return ratioLine(tap, check);
    if (check.check == kCheckKneePerTurn) return kneePerTurnLine(tap, check);
    // Must come before the switch, which goes by class kind alone and would send a K class's knee
    // check to relayingLine.
    if (check.check == kCheckKneeClass) return kneeClassLine(assessment, tap, check);
    switch (assessment.ctClass.kind) {
    case CtClassKind::C:
    case CtClassKind::K:
        return relayingLine(assessment, tap, check);
    // This class has no sum to show, so it takes the plain line below: class, tap, result and the
    // reason if open.
    case CtClassKind::T:
        break;
    case CtClassKind::P:
        return protectiveLine(assessment, tap, check);
    case CtClassKind::PX:
        return pxLine(assessment, tap, check);
    case CtClassKind::Metering:
        return meteringLine(assessment, tap, check);
    }
    return assessment.ctClass.text + " at " + tapLabel(tap) + ending(check);
}

std::string formatVerdictLine(const Assessment& assessment) {
    return std::string("Overall Assessment: ") + verdictText(assessment.overall);
}

} // namespace lumo
