// The content blocks below a page's header: summary table, results box, point tables,
// burden and insulation results, error table, plan list and the record's note pad.

#include "records/CFormat.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"
#include "report/CDisplayTest.h"
#include "report/Palette.h"
#include "report/ReportFormat.h"

#include <algorithm>

namespace lumo {
namespace {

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
    if (r.X400fMeggerOhms > 1000)
        s += "RESISTANCE:   >1,000 MEG-OHMS\r";
    else
        s += cformat("RESISTANCE:   %3.2lf MEG-OHMS\r", r.X400fMeggerOhms);
    return s;
}

// The error-table page's text: the device's table laid out for the page.
std::string errorTableText(const std::string& table) {
    auto insertBefore = [](std::string s, const std::string& what, const std::string& ins) {
        for (std::size_t pos = s.find(what); pos != std::string::npos;
             pos = s.find(what, pos + ins.size() + what.size()))
            s.insert(pos, ins);
        return s;
    };
    std::string s = insertBefore(table, "VA/COS", "\r");
    s = insertBefore(s, "PHASE ERROR TABLE", "\r\r");
    for (std::size_t pos = s.find("#01"); pos != std::string::npos; pos = s.find("#01", pos))
        s.erase(pos, 3);
    s += "\rNote: \"*\" Estimated value";
    return s;
}

} // namespace

int CDisplayTest::drawSummaryTable(Page& pg) {
    const int cw = pg.cw, th = pg.th, rowH = pg.rowH;
    int x[10];
    x[0] = pg.I.left + cw / 2;
    const int steps[9] = {5, 6, 16, 16, 16, 16, 9, 9, 19};
    for (int c = 1; c < 10; ++c)
        x[c] = x[c - 1] + steps[c - 1] * cw;

    // The table has one row a test, at most the ten rows the summary has colours for.
    const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
    const int gridRows = std::min(n, kSummaryPositions);
    for (int j = 1; j <= gridRows + 1; ++j)
        DrawLine(pg.I.left, pg.S + j * rowH, pg.I.right, pg.S + j * rowH);
    const int bottom = pg.S + (gridRows + 1) * rowH;
    for (int c = 1; c <= 9; ++c)
        DrawLine(x[c] - cw / 2, pg.S, x[c] - cw / 2, bottom);

    static const char* const headings[10] = {
        "Test",     "Tap",     "IEEE30(V/I)", "IEEE45(V/I)", "IEC 10/50(V/I)",
        "NP-Ratio", "M-Ratio", "% Error",     "Phase Angle", "Test Note"};
    const int headTop = pg.S + th / 4;
    for (int c = 0; c < 10; ++c)
        text(pg, x[c], headTop, headings[c]);

    const bool planOrder = m_Test.isLegacyText == 0 && m_Test.hasPlan != 0;
    int r = 0;
    for (int slot = 0; slot < kSummaryPositions; ++slot) {
        int ti = slot;
        if (planOrder) {
            const int tap = m_Test.tapOrderEntry(slot + 1);
            ti = -1;
            for (int j = 0; j < n; ++j)
                if (m_Test.tests[static_cast<std::size_t>(j)].nTapConnection == tap) {
                    ti = j;
                    break;
                }
            if (ti < 0) continue;
        } else if (ti >= n) {
            break;
        }
        const TestResult& t = m_Test.tests[static_cast<std::size_t>(ti)];
        const int top = headTop + (r + 1) * rowH;
        text(pg, x[0], top, cformat("%d", r + 1));
        SelectPaletteColor(summaryColourIndex(r), 0, 1);
        DrawBox({x[0] + 2 * cw, top, x[0] + 4 * cw, top + th}, 1);
        const int o = cw / 2;
        text(pg, x[1] + o, top, m_Test.isLegacyText ? std::string() : tapName(t.nTapConnection));
        text(pg, x[2] + o, top, cformat("%3.2lf/%.4lf", t.fKneeVtg30, t.fKneeCur30));
        text(pg, x[3] + o, top, cformat("%3.2lf/%.4lf", t.fKneeVtg45, t.fKneeCur45));
        text(pg, x[4] + o, top, cformat("%3.2lf/%.4lf", t.fKneeVtg10, t.fKneeCur10));
        text(pg, x[5] + o, top, luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen));
        text(pg, x[6] + o, top, cformat("%3.3lf", t.fTestRatio));
        const std::string err = ratioErrorText(t, "%4.3lf %%");
        if (!err.empty()) text(pg, x[7] + o, top, err);
        m_pDC->textOut(x[8] + o, top, phaseSummaryText(t.fTestPhase));
        text(pg, x[9] + o, top, t.szTestNote);
        ++r;
    }
    SelectPaletteColor(kBlack, 0, 1);
    return bottom;
}

void CDisplayTest::drawResultsBox(Page& pg) {
    const int rowH = pg.rowH, colW = pg.colW;
    for (int k = 1; k <= 3; ++k)
        DrawLine(pg.I.left, pg.S + k * rowH, pg.I.right, pg.S + k * rowH);
    pg.B = pg.S + 3 * rowH;
    for (int k = 1; k <= 5; ++k)
        DrawLine(pg.I.left + k * colW, pg.S, pg.I.left + k * colW, k == 5 ? pg.B - rowH : pg.B);

    const TestResult& t = m_Test.tests[static_cast<std::size_t>(pg.test)];
    auto at = [&](int col, int row, const std::string& s) {
        if (!s.empty()) text(pg, pg.I.left + pg.cw + col * colW, pg.S + pg.th / 4 + row * rowH, s);
    };
    const struct {
        const char* name;
        double volts, amps;
    } knees[3] = {{"IEEE 30", t.fKneeVtg30, t.fKneeCur30},
                  {"IEEE 45", t.fKneeVtg45, t.fKneeCur45},
                  {"IEC 10/50", t.fKneeVtg10, t.fKneeCur10}};
    for (int c = 0; c < 3; ++c) {
        at(c, 0, knees[c].name);
        at(c, 1, cformat("Vkp[Volts]: %3.2lf", knees[c].volts));
        at(c, 2, cformat("Ikp[Amps]: %3.4lf", knees[c].amps));
    }
    at(3, 0, "NP-RATIO: " + luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen));
    at(3, 1, cformat("M-RATIO: %3.3lf", t.fTestRatio));
    const std::string err = ratioErrorText(t, "%4.3lf");
    if (!err.empty()) at(3, 2, "% ERROR: " + err);
    at(4, 0, cformat("Ex V[Volts]: %3.3lf", t.fTestRatioVtg));
    at(4, 1, cformat("Ex I[Amps]: %3.3lf", t.fTestRatioCur));
    if (showsWindingResistance(t)) {
        const WindingResistance w = windingResistance(t.fWindingRes);
        at(4, 2, cformat("Winding Res: %3.2lf %s", w.value, w.unit));
    }
    at(5, 0,
       phaseMeasured(t.fTestPhase) ? cformat("Phase Angle:%3.2lf", t.fTestPhase)
                                   : std::string("Phase Angle: N/A"));
    at(5, 1, polarityText(t.fTestPhase, "In Phase", "Out of Phase", "N/A"));
}

void CDisplayTest::drawPointTables(Page& pg, bool overlayData) {
    const TestResult& t = m_Test.tests[static_cast<std::size_t>(pg.test)];
    const int th = pg.th, cw = pg.cw;
    const int scw = m_pDC->metrics().avgCharWidth;
    const int x = overlayData ? pg.I.left : pg.I.right * 55 / 100;
    DrawLine(x, pg.B, x, pg.I.bottom);

    const char* const headFmt = "%-6s %-7s %-7s %-7s";
    const std::string heading = cformat(headFmt, "POINT", "CUR(A)", "VTG(V)", "Z(OHM)");
    auto row = [](int number, double amps, double volts) {
        const auto z = pointResistance(amps, volts);
        return cformat("%-6d %-7s %-7s %-7s", number, cformat("%2.4f", amps).c_str(),
                       cformat("%3.2f", volts).c_str(), z ? cformat("%2.2f", *z).c_str() : "");
    };

    int left = x + cw;
    const int titleTop = pg.B + th / 2;
    text(pg, left, titleTop, "CT DATA POINTS");
    const int Hy = titleTop + th;
    text(pg, left, Hy, heading);
    const int M = overlayData ? 16 : 17;
    int y = Hy, n = 0;
    for (int s = 0; s < kDevicePoints; ++s) {
        const double a = t.dpAmps[static_cast<std::size_t>(s)];
        if (a == 0) continue;
        ++n;
        y += th;
        text(pg, left, y, row(n, a, t.dpVolts[static_cast<std::size_t>(s)]));
        if ((n + 1) % M == 0) {
            y = Hy;
            left += 36 * scw;
            if (s != kDevicePoints - 1) text(pg, left, Hy, heading);
        }
    }

    int gleft, gtop;
    if (overlayData) {
        // Its second column (29 cw on, 30 characters wide) would run past the frame at 69 %
        // on a usual window; the block moves left as far as needed, not into the data points.
        const int need = 29 * cw + 30 * scw + cw;
        const int dataEnd = x + cw + 66 * scw;
        gleft = std::max(dataEnd, std::min(pg.I.right * 69 / 100, pg.I.right - need));
        gtop = pg.B + th / 2;
    } else {
        gleft = x + cw;
        gtop = pg.B + 21 * th;
        DrawLine(x, pg.B + 20 * th, pg.I.right, pg.B + 20 * th);
    }
    text(pg, gleft, gtop, "GRAPH POINTS");
    const int Hy2 = gtop + th;
    text(pg, gleft, Hy2, heading);
    left = gleft;
    y = Hy2;
    for (int s = 0; s < kGraphPointCount; ++s) {
        const GraphPoint& gp = t.graphPoints[static_cast<std::size_t>(s)];
        if (gp.gpAmps == 0 && gp.gpVolts == 0) continue;
        y += th;
        text(pg, left, y, row(s + 1, gp.gpAmps, gp.gpVolts));
        if (s == 10) {
            y = Hy2;
            left = gleft + 29 * cw;
            text(pg, left, Hy2, heading);
        }
    }
}

CDisplayTest::BlockPlace CDisplayTest::summaryBlockPlace(const Page& pg, int test,
                                                         const Rect& square) {
    // The block belongs right of the summary graph, from 70 % of the frame on. Its texts are
    // wider than the 30 % left there on most pages, so it moves left as far as it needs to
    // end inside the frame, but never into the graph. Burden and insulation stand side by
    // side, the insulation column right of the burden text, when both fit that way;
    // otherwise the insulation lines go under the burden lines.
    const int partX = pg.I.left + 7 * (pg.W / 10);
    const int bits = m_Test.tests[static_cast<std::size_t>(test)].uTestType;
    const bool both = (bits & kTestBurden) && (bits & kTestInsulation);
    const int lb = (bits & kTestBurden) ? longestLineChars(burdenText(m_Test)) : 0;
    const int li = (bits & kTestInsulation) ? longestLineChars(insulationText(m_Test)) : 0;
    const int lowest = std::min(partX, square.right);
    if (both) {
        // rule 5 cw in, text 2 cw on; insulation rule 2 cw after the burden text, its text 2 on
        const int sideWidth = (5 + 2 + lb + 2 + 2 + li + 1) * pg.cw;
        const int x = std::min(partX, pg.I.right - sideWidth);
        if (x >= lowest) return {x, 1};
    }
    const int stackedWidth = (2 + std::max(lb, li) + 1) * pg.cw;
    return {std::max(lowest, std::min(partX, pg.I.right - stackedWidth)), 0};
}

int CDisplayTest::DrawBurdenInsulation(const FontSpec& font, int x, int b, int gap, int /*d*/,
                                       int sideBySide, int test) {
    if (!m_pDC || !m_page || test < 0 || test >= kMaxTests) return b;
    const Page& pg = *m_page;
    const FontMetrics fm = useFont(font);
    const int th = fm.cellHeight, cw = fm.avgCharWidth;
    const int bits = m_Test.tests[static_cast<std::size_t>(test)].uTestType;
    const bool burden = (bits & kTestBurden) != 0;
    const bool insulation = (bits & kTestInsulation) != 0;
    const bool side = sideBySide && burden && insulation;
    const int top = b + gap;

    int Y = top;
    int Ysep = 0;
    std::string first, second;
    if (burden) {
        first = burdenText(m_Test);
        Y += 8 * th;
        Ysep = Y + th / 2 + 2 * th;
        Y += 4 * th;
    }
    if (insulation) {
        if (side) {
            second = insulationText(m_Test);
            Y = top;
        } else {
            first += insulationText(m_Test);
        }
        Y += 5 * th;
    }
    Y += th + th / 2;

    if (side) {
        const int xb = x + 5 * cw;
        DrawLine(xb, Ysep, pg.I.right, Ysep);
        DrawLine(xb, b, xb, Ysep);
        m_pDC->drawText({xb + 2 * cw, top, pg.I.right, pg.I.bottom}, first);
        // The insulation column stands right of the burden text, so the two never overlap.
        const int xi = xb + 2 * cw + longestLineChars(first) * cw + 2 * cw;
        DrawLine(xi, b, xi, Ysep);
        DrawLine(xi, Ysep, pg.I.right, Ysep);
        m_pDC->drawText({xi + 2 * cw, top, pg.I.right, pg.I.bottom}, second);
        return Ysep;
    }
    if (burden) DrawLine(x, Ysep, pg.I.right, Ysep);
    DrawLine(x, b, x, Y);
    DrawLine(x, Y, pg.I.right, Y);
    m_pDC->drawText({x + 2 * cw, top, pg.I.right, pg.I.bottom}, first);
    return Y;
}

void CDisplayTest::drawErrorTable(Page& pg) {
    const FontMetrics fm = useFont(pg.F);
    const int x = pg.I.right * 60 / 100;
    DrawLine(x, pg.B, x, pg.I.bottom);
    Rect block{x, pg.B + 3 * fm.cellHeight, pg.I.right - 5 * fm.avgCharWidth, pg.I.bottom};
    const TestResult& t = m_Test.tests[static_cast<std::size_t>(pg.test)];
    if (t.szBurdenTable.empty()) return;
    m_pDC->drawText(block, "CURRENT RATIO ERROR TABLE", kTextCenter);
    block.top += 2 * fm.cellHeight;
    m_pDC->drawText(block, errorTableText(t.szBurdenTable), kTextCenter);
}

void CDisplayTest::drawPlanList(Page& pg) {
    const luTestPlan& plan = m_Test.plan;
    const int left = pg.I.left + 2 * pg.cw;
    int top = pg.S + pg.th;
    const char* knee = plan.nKneeType == 1   ? "IEEE 30 Deg"
                       : plan.nKneeType == 2 ? "IEEE 45 Deg"
                                             : "IEC 10/50";
    text(pg, left, top, cformat("Knee Point Marker: %s", knee));
    top += 2 * pg.th;
    const int rows = std::clamp(plan.nTests, 0, kMaxPlanTests);
    for (int p = 0; p < rows; ++p) {
        const PlanTest& row = plan.rows[static_cast<std::size_t>(p)];
        std::string type;
        if (row.uTestType & kTestRatio) type = "Ratio";
        if (row.uTestType & kTestExcitation) type += type.empty() ? "Excitation" : ",Excitation";
        text(pg, left, top + p * pg.th,
             cformat("Test: %2d %s %3d / %3.1lf  Type: %-18s Voltage: %-5d   Notes: %s", p + 1,
                     tapName(row.nTapConnection + 1).c_str(), truncToInt(row.nNamePlateNum),
                     row.fNamePlateDen, type.c_str(), truncToInt(row.fVoltageRange),
                     row.szTestNote.c_str()));
    }
}

void CDisplayTest::drawNotePad(const Page& pg, const Rect& square, int base) {
    const Rect r{square.right + 5 * pg.cw, base + 2 * pg.th, pg.I.right, pg.I.bottom};
    m_pDC->drawText(r, "Test Notepad\r\r" + m_Test.testnote, kTextWordBreak);
}

} // namespace lumo
