#pragma once
// Records for the report tests, benchmarks and sample renders: realistic excitation curves
// of a multi-ratio CT, header texts, ratios and phases.

#include "records/ExcitationAnalysis.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <cmath>
#include <string>

namespace lumo::test {

// An excitation curve that saturates near kneeVolts: 24 points from 0.002 A up to maxAmps.
inline void fillCurve(TestResult& t, double kneeVolts, double maxAmps) {
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        const double a = 0.002 * std::pow(maxAmps / 0.002, static_cast<double>(i) / (n - 1));
        const double v = kneeVolts * std::tanh(a / 0.02) * (1 + 0.08 * std::log10(1 + a / 0.02));
        t.dpAmps[static_cast<std::size_t>(i)] = std::round(a * 10000) / 10000;
        t.dpVolts[static_cast<std::size_t>(i)] = std::round(v * 10) / 10;
    }
    computeKneePoints(t);
    computeGraphGrid(t);
}

// A record with `tests` taps, X1-X2 first, each tap a higher ratio and knee.
inline luTest makeRecord(int tests) {
    luTest r;
    r.filename = "SUB7-CT2-004.tst-lumo";
    r.filePath = "/data/records/" + r.filename;
    r.testdatetime = "03/14/24 10:42:07";
    r.company = "Northgate Utilities";
    r.station = "Riverside 138 kV";
    r.circuit = "Breaker 52-14";
    r.manufacturer = "Acme Instrument";
    r.model = "MR-1200";
    r.serialnumber = "SN-448120";
    r.operatorname = "J. Ortega";
    r.comment = "Annual maintenance test";
    r.setKneeType(1);
    r.numtests = tests;
    r.testnote = "Bushing CT phase B. Terminals cleaned before the test.";
    static const int num[] = {100,  200,  300,  400,  500,  600,  800,  900,  1000, 1200,
                              1500, 1600, 2000, 2400, 3000, 3200, 4000, 5000, 6000, 8000};
    for (int i = 0; i < tests; ++i) {
        TestResult& t = r.tests[static_cast<std::size_t>(i)];
        t.nTapConnection = i % kTapCount + 1;
        t.nNamePlateNum = num[i];
        t.fNamePlateDen = 5.0;
        t.fTestRatio = num[i] / 5.0 * (1 + 0.001 * (i + 1));
        t.fTestPhase = i % 3 == 2 ? 179.2 : 0.12 * (i + 1);
        t.fTestRatioVtg = 5.0 + i;
        t.fTestRatioCur = 0.05;
        t.szTestNote = "TAP " + tapName(t.nTapConnection);
        fillCurve(t, 40.0 + 35.0 * i, 2.0 + 0.3 * i);
    }
    return r;
}

} // namespace lumo::test

#include "report/CDisplayTest.h"
#include "report/RecordingCanvas.h"
#include "report/ReportSource.h"

namespace lumo::test {

// Page geometry as the layout rules derive it, from the rectangle and the page font the
// renderer selected first.
struct PageGeometry {
    Rect R, I;
    int W = 0, H = 0, th = 0, cw = 0, rowH = 0, colW = 0;
    int T = 0; // header top
    int S = 0; // separator under the header
    int B = 0; // results box bottom
};

inline PageGeometry pageGeometry(const RecordingCanvas& c, const Rect& R, bool printing) {
    PageGeometry g;
    g.R = R;
    g.I = {R.left + 20, R.top + 20, R.right - 20, R.bottom - 20};
    g.W = g.I.width();
    g.H = g.I.height();
    for (const DrawOp& op : c.ops())
        if (op.kind == DrawOp::Font) {
            g.th = op.metrics.cellHeight;
            g.cw = op.metrics.avgCharWidth;
            break;
        }
    g.rowH = g.th * 3 / 2;
    g.colW = g.W / 6;
    g.T = printing ? g.I.top + g.th / 3 : g.I.top + 5;
    g.S = g.T + 5 * g.th;
    g.B = g.S + 3 * g.rowH;
    return g;
}

inline RecordingCanvas drawPage(const ReportSource& doc, int page, const Rect& R, bool printing,
                                const ReportSettings& settings = {}) {
    RecordingCanvas canvas;
    CDisplayTest renderer(settings);
    renderer.PrepareTest(&canvas, doc.record(0), printing ? 1 : 0, &doc);
    renderer.DrawPage(R, page);
    return canvas;
}

// Index of the first page of a kind; -1 when none.
inline int pageOfKind(const ReportSource& doc, int kind, int test = -1) {
    const auto& pages = doc.pageList();
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].kind == kind && (test < 0 || pages[i].test == test))
            return static_cast<int>(i);
    return -1;
}

inline bool hasLine(const RecordingCanvas& c, int x1, int y1, int x2, int y2) {
    for (const DrawOp& op : c.ops())
        if (op.kind == DrawOp::Line && op.x1 == x1 && op.y1 == y1 && op.x2 == x2 && op.y2 == y2)
            return true;
    return false;
}

} // namespace lumo::test
