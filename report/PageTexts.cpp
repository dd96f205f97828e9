/*
 * Builds the strings shown on the report's pages from a record, a test or a plan; nothing here
 * draws or keeps state. Fixed-width formats pad the values into columns, and text in the record's
 * code page is turned into UTF-8 after that padding, so widths count characters and not UTF-8
 * bytes. File names take a separate route through paddedFileName. Test indexes are clamped before
 * they are used to read a test, while the printed test number comes from the index as given.
 * Missing knees, phases and resistances become words or blanks instead of numbers.
 */
#include "report/PageTexts.h"

#include "report/TextLines.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "records/DerivedFigures.h"
#include "records/ExcitationAnalysis.h"
#include "records/TapNames.h"
#include "report/PageList.h"
#include "report/ReportFormat.h"

#include <algorithm>

namespace lumo {
namespace {

// A file name shown in UTF-8 and padded to a width in characters: a name of accented or other
// letters of several bytes each keeps the column after it where an ASCII name puts it.
std::string paddedFileName(const std::string& name, std::size_t width) {
    std::string shown = fileNameToUtf8(name);
    std::size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which gives one
    // per character: a two-byte letter such as C3 A9 counts once. A name already at or over the
    // width is returned whole, without padding.
    for (const char c : shown)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (characters < width) shown.append(width - characters, ' ');
    return shown;
}

// Volts with two decimals, amps with four: 145.2 and 1.234 give "145.20/1.2340".
std::string summaryKneeText(double volts, double amps) {
    return kneeFound(volts, amps) ? cformat("%3.2lf/%.4lf", volts, amps) : std::string("none");
}

} // namespace

HeaderTexts headerTexts(const luTest& r, int kind, int test) {
    // The clamp only protects the read. The title line below still prints test + 1 from the
    // unclamped argument.
    const TestResult& t = r.tests[static_cast<std::size_t>(std::clamp(test, 0, kMaxTests - 1))];
    HeaderTexts h;
    // A line is padded in the record's bytes, so a column keeps its width in characters, and
    // then shown in UTF-8: the file name by the file-name rule, the record's texts through its
    // code page.
    const auto text = [](const char* label, const char* format, const std::string& value) {
        // The widths in these formats are minimums: a value longer than its field is not cut and
        // makes the line longer. Each format must take exactly two strings, the label and then the
        // value.
        return codePageToUtf8(cformat(format, label, value.c_str()));
    };
    h.columns[0] = {
        cformat("%13s: ", "FILENAME") + paddedFileName(r.filename, 20),
        text("DATE", "%13s: %-20s ", r.testdatetime), text("COMPANY", "%13s: %-30s", r.company),
        text("STATION", "%13s: %-30s", r.station), text("CIRCUIT", "%13s: %-30s", r.circuit)};
    h.columns[1] = {
        text("MFR", "%13s: %-30s", r.manufacturer), text("MODEL", "%13s: %-30s", r.model),
        text("SN", "%13s: %-30s", r.serialnumber), text("OPERATOR", "%13s: %-30s", r.operatorname),
        text("COMMENTS", "%13s: %-30s", r.comment)};
    auto& c3 = h.columns[2];
    if (kind == kPagePlan)
        c3.push_back(cformat("%13s  %-13s", " ", "TEST PLAN"));
    else if (kind == kPageSummary)
        c3.push_back(cformat("%13s  %-13s", " ", "SUMMARY REPORT"));
    else if (kind == kPageAssessment)
        c3.push_back(cformat("%13s  %-13s", " ", "ASSESSMENT"));
    else if (kind == kPageAccuracy)
        c3.push_back(cformat("%13s  %-13s", " ", "ACCURACY"));
    else
        c3.push_back(cformat("%13s: %-13s", cformat("TEST # %d", test + 1).c_str(),
                             tapName(t.nTapConnection).c_str()));
    // Without this line the summary, assessment and accuracy pages have three lines in the third
    // column instead of four, and the knee type and frequency move up.
    if (kind != kPageSummary && kind != kPageAssessment && kind != kPageAccuracy)
        c3.push_back(text("TEST NOTES", "%13s: %-20s", t.szTestNote));
    c3.push_back(text("KNEE TYPE", "%13s: %-13s", r.kneetypestr));
    // The field works as a flag, not as a number of hertz: nonzero prints 50 Hz and zero prints 60
    // Hz.
    c3.push_back(cformat("%13s: %-13s", "FREQUENCY", r.frequency ? "50 Hz" : "60 Hz"));
    return h;
}

OverlayHeaderTexts overlayHeaderTexts(const luTest& r1, const luTest& r2, int test) {
    // Both records are read at the same test index, so the two lines describe tests by position,
    // whatever taps they used.
    const auto tap = [&](const luTest& r) {
        return tapName(
            r.tests[static_cast<std::size_t>(std::clamp(test, 0, kMaxTests - 1))].nTapConnection);
    };
    return {cformat("%13s: ", "TEST #1") + paddedFileName(r1.filename, 20) + " Type: " + tap(r1),
            cformat("%13s: ", "TEST #2") + paddedFileName(r2.filename, 20) + " Type: " + tap(r2),
            cformat("TEST # %d", test + 1)};
}

OverlayCompareTexts overlayCompareTexts(const luTest& r1, const luTest& r2, int test) {
    // Both knees by the same method, or the comparison would mislead.
    const int method = r1.kneetype;
    const auto part = [&](const char* name, const luTest& r) {
        const TestResult& t = r.tests[static_cast<std::size_t>(std::clamp(test, 0, kMaxTests - 1))];
        // Volts and amps must be chosen by the same rule, or the pair would mix two knees. Methods
        // other than 1 and 2 fall to the 10/50 knee.
        const double volts = method == 1 ? t.fKneeVtg30 : method == 2 ? t.fKneeVtg45 : t.fKneeVtg10;
        const double amps = method == 1 ? t.fKneeCur30 : method == 2 ? t.fKneeCur45 : t.fKneeCur10;
        // The record's date is one of its texts, in its code page.
        const std::string knee =
            kneeFound(volts, amps) ? cformat("%.2lf V %.4lf A", volts, amps) : "none";
        return codePageToUtf8(cformat("%s: %s  %s KNEE: %s", name, r.testdatetime.c_str(),
                                      kneeTypeName(method).c_str(), knee.c_str()));
    };
    return {part("TEST #1", r1), part("TEST #2", r2)};
}

// Columns 0 to 2 hold one knee each, column 3 the ratios, column 4 the ratio test's voltage and
// current with the winding resistance, and column 5 the phase. Cells that are not assigned stay
// empty and so are not drawn, as c[5][2] always does.
ResultsBoxTexts resultsBoxTexts(const TestResult& t) {
    ResultsBoxTexts c;
    const struct {
        const char* name;
        double volts, amps;
    } knees[3] = {{"IEEE 30", t.fKneeVtg30, t.fKneeCur30},
                  {"IEEE 45", t.fKneeVtg45, t.fKneeCur45},
                  {"IEC 10/50", t.fKneeVtg10, t.fKneeCur10}};
    for (std::size_t k = 0; k < 3; ++k)
        if (kneeFound(knees[k].volts, knees[k].amps))
            c[k] = {knees[k].name, cformat("Vkp[Volts]: %3.2lf", knees[k].volts),
                    cformat("Ikp[Amps]: %3.4lf", knees[k].amps)};
        else
            c[k] = {knees[k].name, "Vkp[Volts]: none", "Ikp[Amps]: none"};
    c[3][0] = "NP-RATIO: " + luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen);
    c[3][1] = cformat("M-RATIO: %3.3lf", t.fTestRatio);
    // An empty error text leaves the whole cell empty, so no bare label appears. The label is
    // joined with + and not passed through cformat, which keeps its percent sign literal.
    if (const std::string err = ratioErrorText(t, "%4.3lf"); !err.empty())
        c[3][2] = "% ERROR: " + err;
    c[4][0] = cformat("Ex V[Volts]: %3.3lf", t.fTestRatioVtg);
    c[4][1] = cformat("Ex I[Amps]: %3.3lf", t.fTestRatioCur);
    if (showsWindingResistance(t)) {
        // The value and its unit come as a pair and must be printed together, since the unit
        // belongs to that value's scale.
        const WindingResistance w = windingResistance(t.fWindingRes);
        c[4][2] = cformat("Winding Res: %3.2lf %s", w.value, w.unit);
    }
    c[5][0] = phaseMeasured(t.fTestPhase) ? cformat("Phase Angle:%3.2lf", t.fTestPhase)
                                          : std::string("Phase Angle: N/A");
    c[5][1] = polarityText(t.fTestPhase, "In Phase", "Out of Phase", "N/A");
    return c;
}

namespace {

// pointRow repeats these column widths with its own format, so a width changed here must be
// changed there too, or the headings no longer stand over their numbers.
const char* const kPointHeadingFormat = "%-6s %-7s %-7s %-7s";

std::string pointHeading() {
    return cformat(kPointHeadingFormat, "POINT", "CUR(A)", "VTG(V)", "Z(OHM)");
}

// The numbers become text first and are then padded to 7 characters. A longer one pushes the rest
// of its row right: 123.4567 A takes 8. Where pointResistance gives no value, the last column is
// left blank.
std::string pointRow(int number, double amps, double volts) {
    const auto z = pointResistance(amps, volts);
    return cformat("%-6d %-7s %-7s %-7s", number, cformat("%2.4f", amps).c_str(),
                   cformat("%3.2f", volts).c_str(), z ? cformat("%2.2f", *z).c_str() : "");
}

} // namespace

PointTable dataPointTable(const TestResult& t, int rowsPerColumn) {
    PointTable table;
    table.heading = pointHeading();
    int column = 0, n = 0;
    for (int s = 0; s < kDevicePoints; ++s) {
        const double a = t.dpAmps[static_cast<std::size_t>(s)];
        // The current alone decides; a slot with a voltage but no current is skipped. Because n
        // counts only listed rows, the printed numbers have no gaps.
        if (a == 0) continue;
        ++n;
        table.rows.push_back(pointRow(n, a, t.dpVolts[static_cast<std::size_t>(s)]));
        table.rowColumn.push_back(column);
        // The first column is one row shorter than the later ones: with rowsPerColumn = 11 it
        // breaks after rows 10, 21 and 32. A value of 0 or less keeps a single column, and testing
        // it first avoids a division by zero.
        if (rowsPerColumn > 0 && (n + 1) % rowsPerColumn == 0) {
            ++column;
            // A break on the last slot adds no heading, since nothing can follow. With 32 filled
            // slots and rowsPerColumn = 11, the break after row 32 leaves columns at 3.
            if (s != kDevicePoints - 1) table.columns = column + 1;
        }
    }
    return table;
}

PointTable graphPointTable(const TestResult& t) {
    PointTable table;
    table.heading = pointHeading();
    int column = 0;
    for (int s = 0; s < kGraphPointCount; ++s) {
        const GraphPoint& gp = t.graphPoints[static_cast<std::size_t>(s)];
        // Skipped only when both values are zero, unlike the data points. The row number comes
        // from the slot, so with slots 1 and 3 filled the rows are numbered 1 and 3.
        if (gp.gpAmps == 0 && gp.gpVolts == 0) continue;
        table.rows.push_back(pointRow(s + 1, gp.gpAmps, gp.gpVolts));
        table.rowColumn.push_back(column);
        // The index starts at 0, so 10 is the eleventh slot; the rows listed after it go to the
        // second column.
        if (s == 10) {
            column = 1;
            table.columns = 2;
        }
    }
    return table;
}

// Runs parallel to the array from summaryRowTexts and to kSummaryColumnChars: a column added,
// removed or moved in one must change in all three.
const std::array<const char*, 10> kSummaryHeadings = {
    "Test",     "Tap",     "IEEE30(V/I)", "IEEE45(V/I)", "IEC 10/50(V/I)",
    "NP-Ratio", "M-Ratio", "% Error",     "Phase Angle", "Test Note"};

std::array<std::string, 10> summaryRowTexts(const luTest& r, int index) {
    // As in headerTexts, only the read is clamped; the first cell prints index + 1 as given.
    // Records marked isLegacyText leave the tap cell blank.
    const TestResult& t = r.tests[static_cast<std::size_t>(std::clamp(index, 0, kMaxTests - 1))];
    return {cformat("%d", index + 1),
            r.isLegacyText ? std::string() : tapName(t.nTapConnection),
            summaryKneeText(t.fKneeVtg30, t.fKneeCur30),
            summaryKneeText(t.fKneeVtg45, t.fKneeCur45),
            summaryKneeText(t.fKneeVtg10, t.fKneeCur10),
            luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen),
            cformat("%3.3lf", t.fTestRatio),
            ratioErrorText(t, "%4.3lf %%"),
            phaseSummaryText(t.fTestPhase),
            codePageToUtf8(t.szTestNote)};
}

std::string phaseSummaryText(double phase) {
    // The device's "not measured" (above 360 degrees) is not a phase to print with a unit.
    if (!phaseMeasured(phase)) return "N/A";
    const char* marker = "";
    switch (polarityClass(phase)) {
    case Polarity::InPhase:
        marker = "[In \u00D8]";
        break;
    case Polarity::OutOfPhase:
        marker = "[Out \u00D8]";
        break;
    case Polarity::None:
        break;
    }
    return cformat("%3.2lf\u00B0 %s", phase, marker);
}

std::string burdenText(const luTest& r) {
    std::string s = "BURDEN TEST RESULTS\r\r";
    // The requested current is a label, cut to a whole number for %d: 4.9 would show as 4. The
    // measured values below keep their decimals.
    s += cformat("%d AMP BURDEN TEST\r\r", truncToInt(r.X400fBurdenReqCur));
    s += cformat("MEASURED CURRENT: %3.3lf A\r", r.X400fBurdenMeasCur);
    s += cformat("MEASURED VOLTAGE: %3.3lf V,  %3.2lf DEG\r", r.X400fBurdenTestVtg,
                 r.X400fBurdenPhase);
    s += cformat("IMPEDANCE    (Z): %3.3lf OHMS\r", r.X400fBurdenZ);
    s += cformat("BURDEN:           %3.3lf VA\r", r.X400fBurdenMeasVA);
    s += cformat("POWER FACTOR:     %3.2lf ", r.X400fBurdenCosPhi);
    s += "\r\r\r\r";
    return s;
}

std::string insulationText(const luTest& r) {
    std::string s = cformat("%dV INSULATION RES TEST RESULTS\r\r", truncToInt(r.X400fMeggerReqV));
    s += cformat("VOLTAGE:      %3.1lf V\r", r.X400fMeggerMeasV);
    s += cformat("CURRENT:      %3.2lf MICRO-AMPS\r", r.X400fMeggerL);
    // Above 1000 the text states only the limit. Exactly 1000 is still printed as a number,
    // "1000.00".
    if (r.X400fMeggerOhms > 1000)
        s += "RESISTANCE:   >1,000 MEG-OHMS\r";
    else
        s += cformat("RESISTANCE:   %3.2lf MEG-OHMS\r", r.X400fMeggerOhms);
    return s;
}

std::string errorTableText(const std::string& table) {
    auto insertBefore = [](std::string s, const std::string& what, const std::string& ins) {
        // The search resumes after the match, which the insertion has moved right. For "VA/COS" at
        // 0 with one CR inserted, the match now starts at 1 and the search goes on at 0 + 1 + 6 =
        // 7; resuming at 1 would find the same match without end.
        for (std::size_t pos = s.find(what); pos != std::string::npos;
             pos = s.find(what, pos + ins.size() + what.size()))
            s.insert(pos, ins);
        return s;
    };
    std::string s = insertBefore(table, "VA/COS", "\r");
    s = insertBefore(s, "PHASE ERROR TABLE", "\r\r");
    // The search resumes at the same position, because the erase has moved the following text
    // there.
    for (std::size_t pos = s.find("#01"); pos != std::string::npos; pos = s.find("#01", pos))
        s.erase(pos, 3);
    s += "\rNote: \"*\" Estimated value";
    // Converted last, so the searches and insertions above work on the table's own bytes. An empty
    // table still yields the note line.
    return codePageToUtf8(s);
}

std::string planKneeText(const luTestPlan& plan) {
    // The same numbering as in overlayCompareTexts: 1 and 2 are the IEEE knees, and other values
    // show as the IEC one.
    const char* knee = plan.nKneeType == 1   ? "IEEE 30 Deg"
                       : plan.nKneeType == 2 ? "IEEE 45 Deg"
                                             : "IEC 10/50";
    return cformat("Knee Point Marker: %s", knee);
}

std::vector<std::string> planLines(const luTestPlan& plan) {
    std::vector<std::string> out;
    // Bounds the index into plan.rows; a count of 0 or less gives no lines.
    const int rows = std::clamp(plan.nTests, 0, kMaxPlanTests);
    for (int p = 0; p < rows; ++p) {
        const PlanTest& row = plan.rows[static_cast<std::size_t>(p)];
        std::string type;
        if (row.uTestType & kTestRatio) type = "Ratio";
        // The comma goes in only after "Ratio". Both bits give "Ratio,Excitation", 16 characters
        // that fit the 18-character field; neither gives 18 blanks, so the voltage column stays in
        // place.
        if (row.uTestType & kTestExcitation) type += type.empty() ? "Excitation" : ",Excitation";
        // A plan counts taps one lower than a test result does: plan value 0 names the tap that a
        // result stores as 1, hence the + 1 that headerTexts does without. The conversion wraps
        // the finished line, so the notes reach UTF-8 after the padding.
        out.push_back(codePageToUtf8(
            cformat("Test: %2d %s %3d / %3.1lf  Type: %-18s Voltage: %-5d   Notes: %s", p + 1,
                    tapName(row.nTapConnection + 1).c_str(), truncToInt(row.nNamePlateNum),
                    row.fNamePlateDen, type.c_str(), truncToInt(row.fVoltageRange),
                    row.szTestNote.c_str())));
    }
    return out;
}

std::string footerText(const std::string& versionText, const std::string& footerLine) {
    // Both texts are passed as arguments and not as the format, so a percent sign in them prints
    // as it is.
    return cformat("LUMO Software Version: %s\r%s", versionText.c_str(), footerLine.c_str());
}

std::vector<std::string> textLines(const std::string& text) {
    // The views point into the caller's text, so the return copies them into strings that can
    // outlive it.
    const std::vector<std::string_view> lines = splitTextLines(text);
    return {lines.begin(), lines.end()};
}

} // namespace lumo
