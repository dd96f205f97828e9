#include "export/WorkbookExport.h"

#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "export/XLAutomation.h"
#include "export/XLEzAutomation.h"
#include "records/ByteIO.h"
#include "records/DerivedFigures.h"
#include "records/ReportOrder.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace lumo {
namespace {

constexpr int kFirstBlockRow = 16;
constexpr double kPictureScale = 0.65;
constexpr const char* kDegreeSign = "\xB0"; // in the record's code page

enum Column { A = 1, B, C, D, E, F, G, H, I, J, K };

// Where the two exports differ in a test block.
enum class Kind { Manual, Report };

// Receives the cells of either export. Cell texts are built in the record's code page (its
// texts, our literals and the degree sign) and go into the workbook in UTF-8; the record's
// file name is a name of the system's and goes by the file-name rule. A reading is a measured
// or computed figure, formatted as the export defines it ("%3.3lf" of a knee voltage, "N/A"
// where there is none).
class CellSink {
  public:
    virtual ~CellSink() = default;
    void cell(int row, int column, const std::string& text) {
        utf8Cell(row, column, codePageToUtf8(text));
    }
    void fileNameCell(int row, int column, const std::string& name) {
        utf8Cell(row, column, fileNameToUtf8(name));
    }
    virtual void reading(int row, int column, const std::string& text) { cell(row, column, text); }

  private:
    virtual void utf8Cell(int row, int column, const std::string& text) = 0;
};

// The number a formatted reading shows and the number format that shows it the same way:
// "12.346" is 12.346 with "0.000", "7" is 7 with "0". Nothing for a text that is not a plain
// decimal number ("N/A", "600/5.0", "nan").
std::optional<std::pair<double, std::string>> plainNumber(const std::string& text) {
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const std::size_t intStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == intStart) return std::nullopt;
    std::size_t decimals = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++decimals;
        }
        if (decimals == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // The text is plain digits; its value does not depend on the user's locale.
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return std::pair{value, decimals == 0 ? std::string("0") : "0." + std::string(decimals, '0')};
}

class ManualSink : public CellSink {
  public:
    explicit ManualSink(CXLAutomation& sheet) : sheet_(sheet) {}

  private:
    // Readings are numbers in this workbook, shown with as many decimals as their format has.
    void reading(int row, int column, const std::string& text) override {
        if (const auto n = plainNumber(text))
            sheet_.PutCellNumber(row, column, n->first, n->second);
        else
            cell(row, column, text);
    }

  private:
    void utf8Cell(int row, int column, const std::string& text) override {
        SetSheetCell(sheet_, row, column, text);
    }

    CXLAutomation& sheet_;
};

// The report workbook keeps every value as text.
class ReportSink : public CellSink {
  public:
    explicit ReportSink(CXLEzAutomation& xl) : xl_(xl) {}

  private:
    void utf8Cell(int row, int column, const std::string& text) override {
        xl_.WriteCell(row, column, text);
    }

    CXLEzAutomation& xl_;
};

void writeHeader(CellSink& s, const luTest& r) {
    const auto blank = r.testdatetime.find(' ');
    const std::string date = r.testdatetime.substr(0, blank);
    const std::string time =
        blank == std::string::npos ? std::string() : r.testdatetime.substr(blank + 1);
    s.cell(1, A, "FILENAME");
    s.fileNameCell(1, B, r.filename);
    const std::pair<const char*, std::string> rows[] = {
        {"DATE", date},
        {"TIME", time},
        {"# TESTS", cformat("%d", r.numtests)},
        {"COMPANY", r.company},
        {"CIRCUIT", r.circuit},
        {"MODEL", r.model},
        {"STATION", r.station},
        {"MFR", r.manufacturer},
        {"SN", r.serialnumber},
        {"OPERATOR", r.operatorname},
        {"COMMENTS", r.comment},
        {"KNEE TYPE", r.kneetypestr},
        {"FREQUENCY", r.frequency ? "50 Hz" : "60 Hz"},
    };
    int row = 2;
    for (const auto& [label, value] : rows) {
        s.cell(row, A, label);
        if (row == 4) // "# TESTS"
            s.reading(row, B, value);
        else
            s.cell(row, B, value);
        ++row;
    }
}

std::string windingResText(const TestResult& t) {
    if (!showsWindingResistance(t)) return "N/A";
    const WindingResistance w = windingResistance(t.fWindingRes);
    return cformat("%3.2lf %s", w.value, w.unit);
}

void pointRow(CellSink& s, int row, int k, double amps, double volts) {
    s.reading(row, A, cformat("%d", k));
    s.reading(row, B, cformat("%2.4f", amps));
    s.reading(row, C, cformat("%3.2f", volts));
    const auto z = pointResistance(amps, volts);
    s.reading(row, D, z ? cformat("%3.2f", *z) : std::string());
}

// One test block from row R; returns the next free row F.
int writeTestBlock(CellSink& s, const luTest& r, int index, int number, int R, Kind kind) {
    const TestResult& t = r.tests[static_cast<std::size_t>(index)];
    const int sh = kind == Kind::Report ? 1 : 0;
    const std::pair<const char*, std::string> rows[] = {
        {"TEST #", cformat("%d", number)},
        {"TEST NOTES", t.szTestNote},
        {"TAP", tapName(t.nTapConnection)},
        {"IEEE 30 Vkp[Volts]", cformat("%3.3lf", t.fKneeVtg30)},
        {"IEEE 30 Ikp[Amps]", cformat("%3.4lf", t.fKneeCur30)},
        {"IEEE 45 Vkp[Volts]", cformat("%3.3lf", t.fKneeVtg45)},
        {"IEEE 45 Ikp[Amps]", cformat("%3.4lf", t.fKneeCur45)},
        {"IEC 10/50 Vkp[Volts]", cformat("%3.3lf", t.fKneeVtg10)},
        {"IEC 10/50 Ikp[Amps]", cformat("%3.4lf", t.fKneeCur10)},
        // The block shows the nameplate as stored, also a zero numerator.
        {"NP-RATIO", cformat("%d/%.1lf", t.nNamePlateNum, t.fNamePlateDen)},
        {"M-RATIO", cformat("%3.3lf", t.fTestRatio)},
        {"% ERROR", ratioErrorText(t, "%4.4lf")},
        {"Ex V[Volts]", cformat("%3.3lf", t.fTestRatioVtg)},
        {"Ex I[Amps]", cformat("%3.3lf", t.fTestRatioCur)},
    };
    int row = R;
    for (const auto& [label, value] : rows) {
        s.cell(row, A, label);
        // Every value of the block is a reading but the note, the tap and the nameplate.
        if (row == R + 1 || row == R + 2 || row == R + 9)
            s.cell(row, B, value);
        else
            s.reading(row, B, value);
        ++row;
    }
    if (kind == Kind::Report) {
        s.cell(row, A, "Winding Res");
        s.cell(row, B, windingResText(t));
        ++row;
    }
    s.cell(row, A, "Phase Angle");
    s.reading(row, B, phaseText(t.fTestPhase, "%3.2lf"));
    s.cell(row, C, polarityText(t.fTestPhase, "In Phase", "Out of Phase", "N/A"));

    const int n = r.deviceversion == 2 ? kDataPointSlots : kDevicePoints;
    row = R + 16 + sh;
    s.cell(row, A, "DATA POINTS");
    s.cell(row, B, "CUR(A)");
    s.cell(row, C, "VTG(V)");
    s.cell(row, D, "Z(OHM)");
    for (int k = 1; k <= n; ++k) {
        // The manual export lists the last stored point first, as the text export does.
        const auto j = static_cast<std::size_t>(kind == Kind::Manual ? n - k : k - 1);
        pointRow(s, row + k, k, t.dpAmps[j], t.dpVolts[j]);
    }

    row = R + 18 + sh + n;
    s.cell(row, A, "GRAPH POINTS");
    s.cell(row, B, "CUR(A)");
    s.cell(row, C, "VTG(V)");
    s.cell(row, D, "Z(OHM)");
    for (int k = 1; k <= kGraphPointCount; ++k) {
        const GraphPoint& g = t.graphPoints[static_cast<std::size_t>(k - 1)];
        if (g.gpAmps == 0 && g.gpVolts == 0)
            s.reading(row + k, A, cformat("%d", k));
        else
            pointRow(s, row + k, k, g.gpAmps, g.gpVolts);
    }
    int next = R + 40 + sh + n;

    if (t.uTestType & kTestBurden) {
        const int g = next + 1; // the row before the block stays empty
        s.cell(g, A, "BURDEN TEST RESULTS");
        s.cell(g + 2, A, cformat("%d AMP BURDEN TEST", truncToInt(r.X400fBurdenReqCur)));
        s.cell(g + 3, A, "MEASURED CURRENT:");
        s.cell(g + 3, B, cformat("%3.3lf A", r.X400fBurdenMeasCur));
        s.cell(g + 4, A, "MEASURED VOLTAGE:");
        s.cell(g + 4, B,
               cformat("%3.3lf V,  %3.2lf DEG", r.X400fBurdenTestVtg, r.X400fBurdenPhase));
        s.cell(g + 5, A, "IMPEDANCE    (Z):");
        s.cell(g + 5, B, cformat("%3.3lf OHMS", r.X400fBurdenZ));
        s.cell(g + 6, A, "BURDEN:");
        s.cell(g + 6, B, cformat("%3.3lf VA", r.X400fBurdenMeasVA));
        s.cell(g + 7, A, "POWER FACTOR:");
        s.cell(g + 7, B, cformat("%3.3lf", r.X400fBurdenCosPhi));
        next = g + 8;
    }
    if (t.uTestType & kTestInsulation) {
        const int h = next + 1;
        s.cell(h, A, cformat("%dV INSULATION RES TEST RESULTS", truncToInt(r.X400fMeggerReqV)));
        s.cell(h + 1, A, "VOLTAGE:");
        s.cell(h + 1, B, cformat("%3.1lf V", r.X400fMeggerMeasV));
        s.cell(h + 2, A, "CURRENT:");
        s.cell(h + 2, B, cformat("%3.1lf MICRO-AMPS", r.X400fMeggerL));
        s.cell(h + 3, A, "RESISTANCE:");
        s.cell(h + 3, B,
               r.X400fMeggerOhms > 1000 ? std::string(">1,000 MEG-OHMS")
                                        : cformat("%3.2lf MEG-OHMS", r.X400fMeggerOhms));
        next = h + 4;
    }
    return next;
}

std::string summaryPhase(double phase) {
    if (!phaseMeasured(phase)) return "N/A";
    return cformat("%3.2lf", phase) + kDegreeSign + " " +
           polarityText(phase, "In Phase", "Out of Phase", "");
}

} // namespace

void SetSheetCell(CXLAutomation& worksheet, int row, int column, std::string_view text) {
    worksheet.PutCellText(row, column, text);
}

bool ExportWorkbook(const luTest& record, const std::string& path, UserInterface& channel) {
    CXLAutomation sheet(channel, false);
    ManualSink s(sheet);
    writeHeader(s, record);
    // Each block starts one row below the free row the one before leaves; with no test the
    // note pad takes the row above the first block.
    int next = kFirstBlockRow - 1;
    for (int i = 0; i < std::clamp(record.numtests, 0, kMaxTests); ++i)
        next = writeTestBlock(s, record, i, i + 1, next + 1, Kind::Manual);
    s.cell(next, A, "TEST NOTE PAD:");
    s.cell(next, B, record.testnote);
    return sheet.SaveWorkbook(path);
}

bool ExportWorkbookReport(const luTest& record, const std::string& path,
                          const std::string& installDir, UserInterface& channel,
                          const std::vector<DrawnPicture>& drawn) {
    CXLEzAutomation xl(channel, false);
    const auto placePageImage = [&](const std::string& file, int row, int column) {
        if (const Picture* picture = findDrawn(drawn, file))
            xl.PlacePicture(file, *picture, row, column, kPictureScale);
        else
            xl.PlacePicture(file, row, column, kPictureScale);
    };
    ReportSink s(xl);
    writeHeader(s, record);
    const std::vector<int> order = reportOrder(record);
    int next = kFirstBlockRow - 1;
    for (std::size_t p = 0; p < order.size(); ++p) {
        const int R = next + 1;
        next = writeTestBlock(s, record, order[p], order[p] + 1, R, Kind::Report);
        const std::string& image = record.tests[static_cast<std::size_t>(order[p])].szTestImageFile;
        if (!image.empty()) placePageImage(image, R + 1, F);
    }
    const int N = next;
    s.cell(N, A, "NOTE PAD:");
    s.cell(N, B, record.testnote);

    const std::pair<Column, const char*> heads[] = {
        {A, "Test"},     {C, "Tap"},     {D, "IEEE30"},  {E, "IEEE45"},      {F, "IEC 10/50"},
        {G, "NP-Ratio"}, {H, "M-Ratio"}, {I, "% Error"}, {J, "Phase Angle"}, {K, "Test Note"},
    };
    for (const auto& [column, head] : heads)
        s.cell(N + 2, column, head);
    int row = N + 2;
    for (std::size_t p = 1; p <= order.size(); ++p) {
        const int index = order[p - 1];
        const TestResult& t = record.tests[static_cast<std::size_t>(index)];
        ++row;
        // In report order, each test by its own number and with the window's colour for it.
        const int swatch = summaryRowOf(record, index).value_or(static_cast<int>(p) - 1) + 1;
        s.cell(row, A, cformat("%d", index + 1));
        xl.PlacePicture(joinPath(installDir, cformat("TestColor%d.bmp", swatch)), row, B,
                        kPictureScale);
        s.cell(row, C, tapName(t.nTapConnection));
        s.cell(row, D, cformat("%3.3lf", t.fKneeVtg30));
        s.cell(row, E, cformat("%3.3lf", t.fKneeVtg45));
        s.cell(row, F, cformat("%3.3lf", t.fKneeVtg10));
        s.cell(row, G, luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen));
        s.cell(row, H, cformat("%3.3lf", t.fTestRatio));
        s.cell(row, I, ratioErrorText(t, "%4.4lf"));
        s.cell(row, J, summaryPhase(t.fTestPhase));
        s.cell(row, K, t.szTestNote);
    }
    // One row left empty below the table.
    if (!record.imagefile.empty()) placePageImage(record.imagefile, row + 2, B);

    const bool saved = xl.SaveFile(path);
    xl.QuitExcel();
    return saved;
}

} // namespace lumo
