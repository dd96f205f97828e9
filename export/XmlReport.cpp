/*
 * Turns one test record into the report's XML text and can write that text to a file.
 * WriteXmlReport calls XmlReportContent, which drives a single XmlWriter over one string from the
 * root tag to its close. The record's own fields go first, then writeTest once for each index that
 * reportOrder returns, then the optional assessment, accuracy and edit sections. The small text
 * helpers decide what a value looks like, or what stands in when it was not measured. Nothing is
 * kept between calls except the "C" locale used for dates.
 */
#include "export/XmlReport.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "export/XmlWriter.h"
#include "records/ByteIO.h"
#include "records/DerivedFigures.h"
#include "records/ReportOrder.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <locale.h>

namespace lumo {

std::string reportDateTime(std::time_t when) {
    // Since 0 stands for now, two reports built with it can carry different times; pass a fixed
    // time for repeatable output.
    if (when == 0) when = std::time(nullptr);
    std::tm local{};
    localtime_r(&when, &local);
    // Made once on the first call and kept for the life of the process, so it is deliberately not
    // freed here. Passing it to strftime_l leaves the locale of the program and its threads alone.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char buf[64];
    const std::size_t n = strftime_l(buf, sizeof buf, "%b %d, %Y %I:%M %p", &local, c);
    return std::string(buf, n);
}

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not matched again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Puts a blank line before the phase error heading and drops the row marks. The new heading
// contains the old one, which works because replaceAll skips past what it inserted.
std::string burdenTableText(std::string table) {
    replaceAll(table, "PHASE ERROR TABLE", "\r\n\r\nPHASE ERROR TABLE");
    // The number is padded to two digits, so the marks removed run from "#01" to "#10"; a "#1" or
    // "#11" stays in the text.
    for (int i = 1; i <= 10; ++i)
        replaceAll(table, cformat("#%02d", i), "");
    return table;
}

// An empty result means the test shows no winding resistance; the elements are still written, with
// no text. Value and unit come as a pair from windingResistance, so they must be printed together.
std::string windingResText(const TestResult& t) {
    if (!showsWindingResistance(t)) return {};
    const WindingResistance r = windingResistance(t.fWindingRes);
    return cformat("%3.2lf %s", r.value, r.unit);
}

// The angle as a plain number, the unit left to the report generator (its template prints
// "Phase angle (deg)"), then the phase mark.
std::string phaseAngleText(double phase) {
    // Tested first, so an unmeasured phase never reaches polarityClass or the number format.
    if (!phaseMeasured(phase)) return "N/A";
    const char* mark = "";
    switch (polarityClass(phase)) {
    case Polarity::InPhase:
        // \xD8 is a single byte, not valid UTF-8 on its own, which is why this text goes through
        // WriteText and not WriteUtf8Text.
        mark = "[In \xD8]";
        break;
    case Polarity::OutOfPhase:
        mark = "[Out \xD8]";
        break;
    case Polarity::None:
        break;
    }
    // With no polarity the mark is empty and the space stays: 0.5 gives "0.50 ".
    return cformat("%3.2lf %s", phase, mark);
}

// index is the test's place in r.tests, counted from 0 and used unchecked; position is its place
// in the report, counted from 1. For the first test printed, taken from r.tests[2], testnum is 1
// and testorder is 2.
void writeTest(XmlWriter& w, const luTest& r, int index, int position, const XmlReportOptions& o) {
    const TestResult& t = r.tests[static_cast<std::size_t>(index)];
    w.OpenTag("test");
    w.WriteInt("testnum", position);
    w.WriteInt("testorder", index);
    w.WriteFileName("testimagefile", t.szTestImageFile);
    // The swatch of the colour the window's summary gives the test, wherever the report order
    // puts it (a test the summary does not show keeps its position's).
    const int swatch = summaryRowOf(r, index).value_or(position - 1) + 1;
    // Summary rows count from 0 and swatch files from 1: row 0 gives TestColor1.bmp. A test at
    // position 3 without a summary row gives 2 + 1, so TestColor3.bmp.
    w.WriteFileName("testimagecolorfile",
                    joinPath(o.installDir, cformat("TestColor%d.bmp", swatch)));
    w.WriteText("burdentable", burdenTableText(t.szBurdenTable));
    w.WriteDouble("fVoltageRange", t.fVoltageRange);
    w.WriteDouble("fCurrentRange", t.fCurrentRange);
    w.WriteInt("bDoBurdenTest", t.bDoBurdenTest);
    w.WriteDouble("fBurdenVA", t.fBurdenVA);
    w.WriteDouble("fCosPhi", t.fCosPhi);
    w.WriteDouble("fSecCurrent", t.fSecCurrent);
    w.WriteText("fKneeVtg10", cformat("%3.2lf", t.fKneeVtg10));
    w.WriteText("fKneeCur10", cformat("%3.4lf", t.fKneeCur10));
    w.WriteText("fKneeVtg30", cformat("%3.2lf", t.fKneeVtg30));
    w.WriteText("fKneeCur30", cformat("%3.4lf", t.fKneeCur30));
    w.WriteText("fKneeVtg45", cformat("%3.2lf", t.fKneeVtg45));
    w.WriteText("fKneeCur45", cformat("%3.4lf", t.fKneeCur45));
    w.WriteText("fTestRatioCur", cformat("%3.3lf", t.fTestRatioCur));
    w.WriteText("fTestRatioVtg", cformat("%3.3lf", t.fTestRatioVtg));
    // uTestType is a set of bits, so the ratio bit is masked out rather than compared; other bits
    // may be set beside it.
    w.WriteText("fTestRatio", (t.uTestType & kTestRatio) ? cformat("%3.3lf", t.fTestRatio) : "N/A");
    w.WriteText("fTestPhase",
                phaseMeasured(t.fTestPhase) ? cformat("%3.2lf", t.fTestPhase) : "N/A");
    // Worked out once because it is written under two names, fWindingRes and windingres, which
    // must agree.
    const std::string winding = windingResText(t);
    w.WriteText("fWindingRes", winding);
    w.WriteInt("nNamePlateNum", t.nNamePlateNum);
    w.WriteDouble("fNamePlateDen", t.fNamePlateDen);
    w.WriteText("nameplateratio", luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen));
    w.WriteText("measuredratio", cformat("%3.3lf", t.fTestRatio));
    w.WriteInt("nTapConnection", t.nTapConnection);
    w.WriteInt("uTestType", t.uTestType);
    w.WriteText("szTestNote", t.szTestNote);
    w.WriteText("percenterror", ratioErrorText(t, "%4.4lf"));
    w.WriteText("windingres", winding);
    w.WriteText("phaseangle", phaseAngleText(t.fTestPhase));
    w.WriteText("tapstr", tapName(t.nTapConnection));

    w.OpenTag("testdata");
    // The device version decides how many slots are read. Both limits must stay within the sizes
    // of dpAmps and dpVolts.
    const int rows = r.deviceversion == 2 ? kDataPointSlots : kDevicePoints;
    int written = 0;
    for (int i = 0; i < rows; ++i) {
        const double a = t.dpAmps[static_cast<std::size_t>(i)],
                     v = t.dpVolts[static_cast<std::size_t>(i)];
        // Skipping zero current also keeps v / a below from dividing by zero. The loop goes on
        // instead of stopping, so points after a gap are kept.
        if (a == 0) continue;
        w.OpenTag("datapoint");
        // Counts points written, not slots: if only slots 0 and 2 hold current, they become points
        // 1 and 2.
        w.WriteInt("dpPoint", ++written);
        w.WriteFixed("dpAmps", a, 4);    // "%2.4f"
        w.WriteFixed("dpVolts", v, 2);   // "%3.2f"
        w.WriteFixed("dpRes", v / a, 2); // "%2.2f"
        w.CloseTag("datapoint");
    }
    written = 0;
    for (const GraphPoint& g : t.graphPoints) {
        // Unlike the data points, a point is dropped only when both values are zero, so one with
        // voltage but no current is still written.
        if (g.gpAmps == 0 && g.gpVolts == 0) continue;
        w.OpenTag("graphpoint");
        w.WriteInt("gpPoint", ++written);
        w.WriteDouble("gpAmps", g.gpAmps);
        w.WriteFixed("gpVolts", g.gpVolts, 2); // "%.2lf"
        // When no resistance can be given, gpRes is written empty so that each graphpoint has the
        // same elements.
        if (const auto z = pointResistance(g.gpAmps, g.gpVolts))
            w.WriteFixed("gpRes", *z, 2); // "%2.2f"
        else
            w.WriteText("gpRes", "");
        w.CloseTag("graphpoint");
    }
    w.CloseTag("testdata");
    w.CloseTag("test");
}

} // namespace

// Tags are opened and closed by hand, so each OpenTag needs its CloseTag on every path, in reverse
// order. The writer works on out, which must therefore outlive it.
std::string XmlReportContent(const luTest& r, const XmlReportOptions& o) {
    std::string out;
    out.reserve(1 << 16);
    XmlWriter w(out);
    w.OpenTag("corlithreport");
    w.WriteInt("corlithreport_Id", 1);
    w.OpenTag("reportinfo");
    w.WriteFileName("filename", r.filename);
    w.WriteText("programversion", kProgramVersion);
    w.WriteText("reportversion", "1.0");
    w.WriteFileName("imagefile", r.imagefile);
    w.WriteFileName("reportlogo", joinPath(o.installDir, "report_logo.bmp"));
    w.WriteText("testdatetime", r.testdatetime);
    w.WriteText("reportdatetime", reportDateTime(o.reportTime));
    w.WriteText("company", r.company);
    w.WriteText("station", r.station);
    w.WriteText("circuit", r.circuit);
    w.WriteText("manufacturer", r.manufacturer);
    w.WriteText("model", r.model);
    w.WriteText("serialnumber", r.serialnumber);
    w.WriteText("operatorname", r.operatorname);
    w.WriteText("comment", r.comment);
    w.CloseTag("reportinfo");

    w.OpenTag("lumoreport");
    w.OpenTag("reportdata");
    w.WriteInt("reportdata_Id", 1);
    w.WriteInt("lumoreport_Id", 1);
    w.WriteText("kneetype", cformat("%d", r.kneetype));
    w.WriteText("kneetypestr", r.kneetypestr);
    w.WriteText("frequency", cformat("%d", r.frequency));
    // The frequency field is a code, not a number of hertz: 0 reads "60 Hz" and anything else "50
    // Hz". The element before it carries the raw code.
    w.WriteText("frequencystr", r.frequency ? "50 Hz" : "60 Hz");
    w.WriteText("deviceversion", cformat("%d", r.deviceversion));
    w.WriteInt("burdenenabled", r.burdenenabled ? 1 : 0);
    w.WriteInt("insulationenabled", r.insulationenabled ? 1 : 0);
    // These elements are left out altogether, not written empty, unless the record is from device
    // version 2 and the burden part is enabled. The insulation block follows the same pattern with
    // its own flag.
    if (r.deviceversion == 2 && r.burdenenabled) {
        w.WriteText("X400fBurdenReqCur", cformat("%d", truncToInt(r.X400fBurdenReqCur)));
        w.WriteText("X400fBurdenMeasCur", cformat("%3.3lf", r.X400fBurdenMeasCur));
        w.WriteText("X400fBurdenTestVtg", cformat("%3.3lf", r.X400fBurdenTestVtg));
        w.WriteText("X400fBurdenZ", cformat("%3.3lf", r.X400fBurdenZ));
        w.WriteText("X400fBurdenPhase", cformat("%3.2lf", r.X400fBurdenPhase));
        w.WriteText("X400fBurdenCosPhi", cformat("%3.2lf", r.X400fBurdenCosPhi));
        w.WriteText("X400fBurdenMeasVA", cformat("%3.3lf", r.X400fBurdenMeasVA));
    }
    if (r.deviceversion == 2 && r.insulationenabled) {
        w.WriteText("X400fMeggerReqV", cformat("%d", truncToInt(r.X400fMeggerReqV)));
        w.WriteText("X400fMeggerMeasV", cformat("%3.1lf", r.X400fMeggerMeasV));
        w.WriteText("X400fMeggerL", cformat("%3.2lf", r.X400fMeggerL));
        // The limit itself is still printed as a number: 1000 gives "1000.00 MEG-OHMS", while
        // 1000.5 gives ">1,000 MEG-OHMS".
        w.WriteText("X400fMeggerOhms", r.X400fMeggerOhms > 1000
                                           ? std::string(">1,000 MEG-OHMS")
                                           : cformat("%3.2lf MEG-OHMS", r.X400fMeggerOhms));
    }
    w.WriteText("taporder", r.taporder);
    w.WriteText("testnote", r.testnote);
    w.WriteInt("numtests", r.numtests);
    w.CloseTag("reportdata");
    // Only indexes in this list become test elements, whereas numtests above is copied from the
    // record. An empty list leaves lumoreport with just its reportdata.
    const std::vector<int> order = reportOrder(r);
    for (std::size_t p = 0; p < order.size(); ++p)
        writeTest(w, r, order[p], static_cast<int>(p + 1), o);
    w.CloseTag("lumoreport");
    if (o.assessment) {
        w.OpenTag("assessment");
        // The lines are ours, in UTF-8 with degree signs: kept whole, unlike record texts.
        w.WriteUtf8Text("verdict", o.assessment->verdict);
        for (const auto& [text, fail] : o.assessment->lines) {
            w.OpenTag("assessmentline");
            w.WriteUtf8Text("text", text);
            w.WriteInt("fail", fail ? 1 : 0);
            w.CloseTag("assessmentline");
        }
        w.CloseTag("assessment");
    }
    // Accuracy lines given without an assessment are not written.
    if (o.assessment && o.accuracy) {
        w.OpenTag("accuracy");
        for (const XmlReportAccuracyLine& line : o.accuracy->lines) {
            w.OpenTag("accuracyline");
            switch (line.kind) {
            case XmlReportAccuracyLine::Kind::Text:
                w.WriteText("kind", "text");
                w.WriteUtf8Text("text", line.text);
                break;
            // Headings and rows share one shape, a run of cell elements told apart by kind. Only a
            // row has a result element after its cells.
            case XmlReportAccuracyLine::Kind::Headings:
            case XmlReportAccuracyLine::Kind::Row:
                w.WriteText("kind",
                            line.kind == XmlReportAccuracyLine::Kind::Row ? "row" : "headings");
                for (const std::string& cell : line.cells)
                    w.WriteUtf8Text("cell", cell);
                if (line.kind == XmlReportAccuracyLine::Kind::Row)
                    w.WriteText("result", line.result);
                break;
            }
            w.CloseTag("accuracyline");
        }
        w.CloseTag("accuracy");
    }
    // Without notes there is no edits element at all, so a reader can take its presence to mean
    // the record was edited.
    if (!o.editNotes.empty()) {
        w.OpenTag("edits");
        for (const std::string& note : o.editNotes)
            w.WriteUtf8Text("edit", note);
        w.CloseTag("edits");
    }
    w.CloseTag("corlithreport");
    return out;
}

bool WriteXmlReport(const luTest& record, const std::string& path,
                    const XmlReportOptions& options) {
    // The content is complete before writeFileAtomic is entered, so an exception while building it
    // leaves the file at path untouched.
    return writeFileAtomic(path, XmlReportContent(record, options));
}

} // namespace lumo
