/*
 * Turns computed accuracy figures into headings, table cells and text lines, without judging
 * anything itself. Each tap is laid out as a heading, lines above its table, rows and lines below
 * it, with the device's own table built on the same row format. Cells are matched to their
 * headings by index alone, so a column moved in one must move in the other. Optional figures that
 * are missing become a dash or a sentence saying so.
 */
#include "records/AccuracyText.h"

#include "core/CFormat.h"

namespace lumo {
namespace {

constexpr const char* kDash = "\u2014";

// One figure when the range is one (an exciting pf given, Ie known), else "min to max".
std::string rangeText(const ErrorRange& r, const char* format) {
    // The formatted texts are compared, not the numbers, so -0.41204 and -0.41198 at three
    // decimals show as the single figure -0.412.
    const std::string low = cformat(format, r.min), high = cformat(format, r.max);
    return low == high ? low : low + " to " + high;
}

} // namespace

const AccuracyRow& accuracyHeadings() {
    static const AccuracyRow headings = {"% rated",         "Ip (A)",      "E (V)", "Ie (A)",
                                         "Ratio error (%)", "Phase (min)", "Limit", "Result"};
    return headings;
}

AccuracyRow accuracyRow(const AccuracyPoint& p) {
    AccuracyRow row;
    row[0] = cformat("%g", p.percent);
    row[1] = cformat("%.6g", p.ip);
    row[2] = cformat("%.4g", p.e);
    // The sign marks a current known only as an upper bound, so that it is not read as a measured
    // value.
    if (p.ie)
        row[3] = (p.ieUpperBound ? "\u2264 " : "") + cformat("%.4g", *p.ie);
    else
        row[3] = kDash;
    // Both errors are needed. If either is missing, the ratio cell carries the explanation and the
    // phase cell a dash.
    if (p.ratioError && p.phase) {
        row[4] = rangeText(*p.ratioError, "%+.3f");
        row[5] = rangeText(*p.phase, "%+.1f");
    } else {
        row[4] = p.beyondCurve ? "beyond the measured curve" : p.reason;
        row[5] = kDash;
    }
    row[6] = p.limit.any() ? p.limit.text() : kDash;
    switch (p.result) {
    case CheckResult::Pass:
    case CheckResult::Fail:
        row[7] = checkResultText(p.result);
        break;
    case CheckResult::Inconclusive:
        // The reason goes into the cell because an open result means little without it. Pass and
        // fail show the bare word.
        row[7] = std::string("INCONCLUSIVE (") + p.reason + ")";
        break;
    case CheckResult::NotApplicable:
        row[7] = kDash;
        break;
    }
    return row;
}

std::string accuracyTapHeading(const TapAccuracy& tap) {
    // Worded as the Assessment page words a test without a tap name.
    std::string h = cformat("Test %d: ", tap.test) + (tap.tap.empty() ? "no tap name" : tap.tap);
    // A primary of 0 leaves the ratio out; 600 and 5 give "(600/5)".
    if (tap.primary > 0) h += cformat(" (%d/%g)", tap.primary, tap.secondary);
    return h;
}

std::vector<std::string> accuracyTapLines(const TapAccuracy& tap, const CtClass&) {
    // A tap with a problem shows that line alone, and accuracyTapFootLines returns nothing for it,
    // so no figures appear around it.
    if (!tap.problem.empty()) return {"  " + tap.problem};
    std::vector<std::string> lines;
    lines.push_back(cformat("  Kn %.3f, N %.3f (%s)   Isn %g A", tap.kn, tap.n,
                            tap.turnsMeasured ? "measured" : "not measured: the nameplate's",
                            tap.isn));
    // Without Rct the line says that 0 Ω was used, so the reader knows the figures leave out the
    // winding's resistance.
    lines.push_back("  " + (tap.rct ? rctReferenceText(*tap.rct)
                                    : std::string("Rct not known: the figures use 0 \u03a9")));
    std::string burden = "  Burden " + tap.burden.text + ", " + burdenSourceText(tap.burdenSource);
    // Only a rated burden has its name added, with a note when it was scaled for a tap's turns.
    if (tap.burdenSource == BurdenSource::Rated) {
        burden += " (" + tap.burdenName;
        if (tap.burdenForTurns) burden += cformat(", scaled to the tap's turns");
        burden += ")";
    }
    lines.push_back(burden);
    return lines;
}

std::vector<std::string> accuracyTapFootLines(const TapAccuracy& tap, const CtClass& cls) {
    if (!tap.problem.empty()) return {};
    std::vector<std::string> lines;
    if (tap.effectiveAlf)
        lines.push_back(
            cformat("  Effective ALF at this burden: %.1f (rated %g)", *tap.effectiveAlf, cls.alf));
    // Gives the factor and error quoted in either sentence below. For 5P20 with Isn 5 A the text
    // reads "Ie = 5 % of 20 × 5 A", which is 5 A.
    const ClassOvercurrent over = classOvercurrent(cls);
    // eStar is read whenever zMax is set, so whoever fills in a TapAccuracy must set the two
    // together.
    if (tap.zMax)
        lines.push_back(
            cformat("  Largest burden for the class: %.3f \u03a9 (E* %.4g V, where Ie = "
                    "%g %% of %g \u00d7 %g A)",
                    *tap.zMax, *tap.eStar, over.errorPercent, over.factor, tap.isn));
    else
        lines.push_back(
            cformat("  Largest burden for the class: the curve does not reach Ie = %g %% "
                    "of %g \u00d7 %g A",
                    over.errorPercent, over.factor, tap.isn));
    if (tap.cClassVolts) lines.push_back(cformat("  C-class equivalent: %.0f V", *tap.cClassVolts));
    return lines;
}

namespace {

std::string deviceFigureText(const std::optional<DeviceFigure>& f, const char* format) {
    if (!f) return std::string(kDash);
    // The asterisk is the mark that kDeviceEstimatedNote explains, so the two must change
    // together.
    return cformat(format, f->value) + (f->estimated ? "*" : "");
}

} // namespace

std::string accuracyDeviceHeading(const DeviceBurdenComparison& c) {
    std::string head = cformat("  The device's error table at %g VA, pf %g", c.va, c.burden.pf);
    if (!c.pfGiven) head += " (rated)";
    head += cformat(" = %.3f \u03a9", c.burden.ohms);
    if (c.inUse) head += ", the burden above";
    return head + ", beside the range for that burden:";
}

const AccuracyRow& accuracyDeviceHeadings() {
    static const AccuracyRow headings = {
        "% rated",         "Ip (A)",      "E (V)",           "Ie (A)",
        "Ratio error (%)", "Phase (min)", "Device (%, min)", "Device against the range"};
    return headings;
}

// The first six cells come from accuracyRow for the computed point. Its limit and result cells are
// then overwritten with the device's figures and how they compare.
AccuracyRow accuracyDeviceRow(const DevicePoint& d) {
    AccuracyRow row = accuracyRow(d.computed);
    row[6] = deviceFigureText(d.ratio, "%+.3f") + " / " + deviceFigureText(d.phase, "%+.2f");
    // A missing comparison does not count as outside. The dash is kept for a point where both are
    // missing.
    const bool ratio = d.ratioOutside.value_or(false), phase = d.phaseOutside.value_or(false);
    // A fact about the figures, not a verdict: the device works its table out by its own
    // method, whose sign convention the record does not give.
    if (ratio || phase)
        row[7] = std::string("outside: ") + (ratio && phase ? "ratio and phase"
                                             : ratio        ? "ratio"
                                                            : "phase");
    else if (d.ratioOutside || d.phaseOutside)
        row[7] = "inside";
    else
        row[7] = kDash;
    return row;
}

std::string accuracyClassLine(const AccuracyReport& report) {
    std::string line = "CT class: " + report.ctClass.text + "   Exciting power factor: ";
    // Tests whether a factor was given, not its value, so a given 0 prints as 0 and not as the
    // full range.
    if (report.excitingPf)
        line += cformat("%g", *report.excitingPf);
    else
        line += "0 to 1 (the record holds magnitudes only)";
    return line;
}

} // namespace lumo
