/*
 * Builds the whole text in memory, then hands it to the file writer in one piece.
 * ExportTextContent writes the record's header lines, calls writeTest for each test in stored
 * order, and ends with the note pad. Everything goes through one TextOut, whose line and pointRow
 * add to the same buffer, so the order of the calls is the order of the file. take empties that
 * buffer and therefore comes last.
 */
#include "export/ExportText.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "records/ByteIO.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace lumo {
namespace {

// The export is written in text mode: every line feed reaches the file as CR LF. The writer
// holds the "C" locale for its lifetime and formats straight into its buffer: a 20-test
// record is some 2000 lines.
class TextOut {
  public:
    // 131072 bytes up front, so that a long record seldom makes the buffer grow and copy itself.
    TextOut() { out_.reserve(1 << 17); }
    // The attribute counts the implicit this as argument 1, so the format is 2 and the values
    // start at 3.
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char small[512];
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(small, sizeof small, fmt, args);
        va_end(args);
        if (n < 0) return;
        // vsnprintf returns the full length without the ending NUL, even when it cut the text: 511
        // characters still fit in small, 512 take the second pass below.
        if (static_cast<std::size_t>(n) < sizeof small) {
            append(std::string_view(small, static_cast<std::size_t>(n)));
            return;
        }
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        // The first pass used up the argument list, so it has to be started again before the
        // second one.
        va_start(args, fmt);
        std::vsnprintf(big.data(), big.size(), fmt, args);
        va_end(args);
        // Drops the extra byte that was there for vsnprintf's NUL.
        big.resize(static_cast<std::size_t>(n));
        append(big);
    }
    std::string take() { return std::move(out_); }

    // One point row, "k<TAB>amps<TAB>volts<TAB>impedance", as "%d\t%2.4f\t%3.2f\t%3.2f\n"
    // would write it (those widths never pad: the precision alone is wider). The rows are
    // nine tenths of the file, so they skip printf's format parsing.
    void pointRow(int k, double amps, double volts) {
        appendInt(k);
        out_ += '\t';
        appendFixed(amps, 4);
        out_ += '\t';
        appendFixed(volts, 2);
        out_ += '\t';
        if (const auto z = pointResistance(amps, volts)) appendFixed(*z, 2);
        out_ += "\r\n";
    }

  private:
    void appendInt(int v) {
        char buf[16];
        // to_chars writes no NUL; r.ptr marks the end of the digits. An int needs at most 11
        // characters here, sign included.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    void appendFixed(double v, int precision) { lumo::appendFixed(out_, v, precision); }
    void append(std::string_view s) {
        std::size_t start = 0;
        // This runs on the formatted text, so line feeds inside a record's own notes become CR LF
        // as well as those of the format.
        for (std::size_t lf = s.find('\n'); lf != std::string_view::npos;
             lf = s.find('\n', start)) {
            out_.append(s.substr(start, lf - start));
            out_ += "\r\n";
            start = lf + 1;
        }
        out_.append(s.substr(start));
    }
    ScopedCLocale locale_;
    std::string out_;
};

void writeTest(TextOut& o, const luTest& r, int index) {
    const TestResult& t = r.tests[static_cast<std::size_t>(index)];
    o.line("\nTEST # %d\n\n", index + 1);
    o.line("TEST NOTES: %s\n", t.szTestNote.c_str());
    o.line("TAP: %s\n", tapName(t.nTapConnection).c_str());
    o.line("IEEE 30 Vkp[Volts]: %3.3lf\n", t.fKneeVtg30);
    o.line("IEEE 30 Ikp[Amps]: %3.4lf\n", t.fKneeCur30);
    o.line("IEEE 45 Vkp[Volts]: %3.3lf\n", t.fKneeVtg45);
    o.line("IEEE 45 Ikp[Amps]: %3.4lf\n", t.fKneeCur45);
    o.line("IEC 10/50 Vkp[Volts]: %3.3lf\n", t.fKneeVtg10);
    o.line("IEC 10/50 Ikp[Amps]: %3.4lf\n", t.fKneeCur10);
    // The nameplate is written as stored, also when it is zero.
    o.line("NP-RATIO: %s\n", cformat("%d/%.1lf", t.nNamePlateNum, t.fNamePlateDen).c_str());
    o.line("M-RATIO: %s\n", cformat("%3.3lf", t.fTestRatio).c_str());
    o.line("%% ERROR %s\n", ratioErrorText(t, "%4.4lf").c_str());
    o.line("Ex V[Volts]: %3.3lf\n", t.fTestRatioVtg);
    o.line("Ex I[Amps]: %3.3lf\n", t.fTestRatioCur);
    o.line("Phase Angle: %s\n", phaseText(t.fTestPhase, "%3.2lf").c_str());
    o.line("Phase Angle Is: %s\n",
           polarityText(t.fTestPhase, "In Phase", "Out of Phase", "N/A").c_str());

    o.line("\nDATA POINTS\tCUR(A)\tVTG(V)\tZ(OHM)\n");
    const int rows = r.deviceversion == 2 ? kDataPointSlots : kDevicePoints;
    for (int k = 1; k <= rows; ++k) {
        // The table runs backwards through the slots: row 1 shows slot rows - 1 and the last row
        // shows slot 0. The graph points below run forwards.
        const auto j = static_cast<std::size_t>(rows - k);
        const double a = t.dpAmps[j], v = t.dpVolts[j];
        o.pointRow(k, a, v); // the impedance field stays empty where there is no current
    }

    o.line("\nGRAPH POINTS\tCUR(A)\tVTG(V)\tZ(OHM)\n");
    for (int k = 1; k <= kGraphPointCount; ++k) {
        const GraphPoint& g = t.graphPoints[static_cast<std::size_t>(k - 1)];
        // A point with both values zero keeps its number and its tabs, so the columns and the row
        // count stay the same. If only one value is zero, it is written as a normal row.
        if (g.gpAmps == 0 && g.gpVolts == 0) {
            o.line("%d\t\t\t\n", k);
            continue;
        }
        o.pointRow(k, g.gpAmps, g.gpVolts);
    }

    // The test type is a set of bits, so one test can print both this block and the next. The
    // figures come from the record, not the test: every test with the bit set shows the same ones.
    if (t.uTestType & kTestBurden) {
        o.line("\nBURDEN TEST RESULTS\n\n");
        o.line("%d AMP BURDEN TEST\n", truncToInt(r.X400fBurdenReqCur));
        o.line("MEASURED CURRENT: %3.3lf A\n", r.X400fBurdenMeasCur);
        o.line("MEASURED VOLTAGE: %3.3lf V, %3.2lf DEG\n", r.X400fBurdenTestVtg,
               r.X400fBurdenPhase);
        o.line("IMPEDANCE    (Z): %3.3lf OHMS\n", r.X400fBurdenZ);
        o.line("BURDEN: %3.3lf VA\n", r.X400fBurdenMeasVA);
        o.line("POWER FACTOR: %3.3lf\n", r.X400fBurdenCosPhi);
    }
    if (t.uTestType & kTestInsulation) {
        o.line("\n%dV INSULATION RES TEST RESULTS\n\n", truncToInt(r.X400fMeggerReqV));
        o.line("VOLTAGE: %3.1lf V\n", r.X400fMeggerMeasV);
        o.line("CURRENT: %3.1lf MICRO-AMPS\n", r.X400fMeggerL);
        // Exactly 1000 is still printed as a number, "1000.00 MEG-OHMS"; only larger values get
        // the fixed text.
        if (r.X400fMeggerOhms > 1000)
            o.line("RESISTANCE: %s\n", ">1,000 MEG-OHMS");
        else
            o.line("RESISTANCE: %s\n", cformat("%3.2lf MEG-OHMS", r.X400fMeggerOhms).c_str());
    }
}

} // namespace

std::string ExportTextContent(const luTest& r) {
    TextOut o;
    // The file is in the record's code page: the file system's name joins it in that code page,
    // so one viewer shows every line.
    o.line("FILENAME: %s\n", fileNameToCodePage(r.filename).c_str());
    o.line("DATE: %s\n", r.testdatetime.c_str());
    // The count is printed as stored, even where the loop below limits it.
    o.line("# TESTS %d\n", r.numtests);
    o.line("COMPANY: %s\n", r.company.c_str());
    o.line("CIRCUIT: %s\n", r.circuit.c_str());
    o.line("MODEL: %s\n", r.model.c_str());
    o.line("STATION: %s\n", r.station.c_str());
    o.line("MFR: %s\n", r.manufacturer.c_str());
    o.line("SN: %s\n", r.serialnumber.c_str());
    o.line("OPERATOR: %s\n", r.operatorname.c_str());
    o.line("COMMENTS: %s\n", r.comment.c_str());
    o.line("KNEE TYPE: %s\n", r.kneetypestr.c_str());
    o.line("FREQUENCY: %s\n", r.frequency ? "50 Hz" : "60 Hz");
    o.line("\n");
    // The clamp keeps writeTest inside the tests array: a count of -1 writes no test, and one
    // above kMaxTests writes the first kMaxTests.
    for (int i = 0; i < std::clamp(r.numtests, 0, kMaxTests); ++i)
        writeTest(o, r, i);
    o.line("\nTEST NOTE PAD:\n%s\n", r.testnote.c_str());
    return o.take();
}

bool ExportText(const luTest& record, const std::string& path) {
    // The text is complete before the writer is called, and the writer's result is passed on
    // unchanged.
    return writeFileAtomic(path, ExportTextContent(record));
}

} // namespace lumo
