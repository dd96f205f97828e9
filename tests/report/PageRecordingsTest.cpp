// Every page kind of the sample records and fixtures, drawn on the recording canvas at window
// and paper sizes from narrow to wide, gives exactly the canvas calls kept in
// data/page-recordings.txt (a digest of each page's calls with the state they ran under).
// The screen, printing, page images and PDFs all draw through the canvas, so a page whose
// calls are unchanged looks the same everywhere.
//
// When the report is meant to change: run with LUMO_RECORDINGS_OUT=FOLDER, which writes the
// new table and every page's calls as text into FOLDER; compare the calls with those of the
// previous build, then copy the table over data/page-recordings.txt.

#include "core/CFormat.h"
#include "records/Assessment.h"
#include "report/ReportPage.h"
#include "tests/report/SampleDocuments.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace lumo {
namespace {

std::string rectText(const Rect& r) {
    return cformat("(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
}

std::string colourText(Colour c) {
    return cformat("#%02x%02x%02x", c.r, c.g, c.b);
}

// One call with the state it ran under, on one line (line breaks in a text shown as \r, \n).
std::string describe(const DrawOp& op) {
    static const char* const kinds[] = {"font", "rect", "line", "text", "textout", "image"};
    std::string s = kinds[op.kind];
    s += " pen=" + (op.nullPen ? std::string("null") : colourText(op.pen)) + "/" +
         std::to_string(op.penWidth);
    s += " brush=" + (op.nullBrush ? std::string("null") : colourText(op.brush));
    s += cformat(" font=%s/%d/%d/%d m=%d/%d", op.font.face.c_str(), op.font.cellHeight,
                 op.font.weight, op.font.fixedPitch ? 1 : 0, op.metrics.cellHeight,
                 op.metrics.avgCharWidth);
    s += " ink=" + colourText(op.textColour) + " bg=" + colourText(op.background);
    switch (op.kind) {
    case DrawOp::Rectangle:
    case DrawOp::Image:
        s += " " + rectText(op.rect);
        break;
    case DrawOp::Line:
        s += cformat(" %d,%d-%d,%d", op.x1, op.y1, op.x2, op.y2);
        break;
    case DrawOp::Text:
    case DrawOp::TextOut: {
        s += op.kind == DrawOp::Text ? " " + rectText(op.rect) + cformat(" flags=%u", op.flags)
                                     : cformat(" at=%d,%d", op.x1, op.y1);
        std::string text;
        for (char c : op.text)
            text += c == '\r'   ? std::string("\\r")
                    : c == '\n' ? std::string("\\n")
                                : std::string(1, c);
        s += " \"" + text + "\" lines=";
        for (const Rect& r : op.lines)
            s += rectText(r);
        break;
    }
    case DrawOp::Font:
        break;
    }
    return s;
}

std::uint64_t fnv1a(const std::string& s, std::uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

struct PageSize {
    int width, height;
    bool printing;
};

// Narrow windows shrink the page font (down to the smallest size on 320 x 900), wide ones keep
// the height's share; printed Letter pages both ways round, with a footer line.
const PageSize kSizes[] = {{640, 480, false},  {900, 1000, false}, {1400, 1000, false},
                           {1920, 640, false}, {640, 1280, false}, {320, 900, false},
                           {2400, 3150, true}, {3150, 2400, true}};

// Long texts in every field that has a width: full header fields, test notes, a plan, the
// phase not measured, a ratio error, winding resistance and a burden table on several tests.
luTest longTextsRecord() {
    luTest r = test::makeRecord(12);
    r.filename = "LONGNAME-0123456789.tst-lumo";
    r.company = "Northgate Utilities Cooperative";
    r.station = "Riverside Transmission 138 kV";
    r.circuit = "Breaker 52-14 Bus Tie South";
    r.manufacturer = "Acme Instrument Transformers";
    r.operatorname = "J. Ortega and K. Lindqvist";
    r.comment = "Annual maintenance, full set";
    r.testnote = std::string(400, 'x');
    for (int i = 0; i < 12; ++i) {
        TestResult& t = r.tests[static_cast<std::size_t>(i)];
        t.szTestNote = "NOTE 0123456789ABCDE";
        if (i % 4 == 1) t.fTestPhase = 400;
        if (i % 3 == 0) t.uTestType |= kTestWindingRes, t.fWindingRes = 1520.0 * (i + 1);
    }
    r.tests[2].szBurdenTable =
        "BURDEN TABLE #01\r\nVA/COS   1.0    0.8    0.5\r\n 2.5   0.12   0.15   0.21*\r\n"
        " 5.0   0.18   0.22   0.31*\r\n10.0   0.25   0.30   0.44*\r\n"
        "PHASE ERROR TABLE #01\r\n 2.5   3.1   4.0   5.2*\r\n 5.0   3.4   4.4   5.9*\r\n";
    r.tests[5].uTestType = kTestBurden | kTestRatio;
    r.X400fBurdenReqCur = 5, r.X400fBurdenMeasCur = 4.987, r.X400fBurdenTestVtg = 123.456;
    r.X400fBurdenPhase = 45.67, r.X400fBurdenZ = 2.475, r.X400fBurdenMeasVA = 61.56;
    r.X400fBurdenCosPhi = 0.99;
    r.hasPlan = 1;
    r.plan.nKneeType = 2;
    r.plan.nTests = kMaxPlanTests;
    for (int i = 0; i < kMaxPlanTests; ++i)
        r.plan.rows[static_cast<std::size_t>(i)] = {
            100.0 * (i + 1), 5, i, kTestRatio | kTestExcitation, 500, 5, "PLANNED NOTE 12345678"};
    return r;
}

struct Case {
    const ReportSource* doc;
    std::string name;
};

std::vector<Case> cases() {
    static const luTest longTexts = longTextsRecord();
    static const luTest rated = test::makeRecord(3);
    static const RecordReport longDoc(longTexts);
    static const RecordReport longOverlay(longTexts, test::burdenRecord());
    static const RecordReport ratedDoc = [] {
        CtRating rating;
        rating.ctClass = *parseCtClass("C100").ctClass;
        rating.ratioTolerancePercent = 1.0;
        return RecordReport(rated, assess(rated, rating));
    }();
    std::vector<Case> out;
    const test::Documents& d = test::sampleDocuments();
    for (std::size_t i = 0; i < d.docs.size(); ++i)
        out.push_back({d.docs[i].get(), d.names[i]});
    out.push_back({&longDoc, "long texts"});
    out.push_back({&longOverlay, "long texts overlay"});
    out.push_back({&ratedDoc, "assessed"});
    return out;
}

std::string fileWord(std::string s) {
    for (char& c : s)
        if (c == ' ') c = '-';
    return s;
}

std::map<std::string, std::string> readExpected() {
    std::map<std::string, std::string> out;
    std::ifstream in(std::string(LUMO_REPORT_DATA_DIR) + "/page-recordings.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t cut = line.rfind(" ops=");
        out[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return out;
}

TEST(PageRecordings, EveryPageDrawsTheCallsKeptForIt) {
    const std::map<std::string, std::string> expected = readExpected();
    EXPECT_FALSE(expected.empty()) << "no data/page-recordings.txt";
    const char* outDir = std::getenv("LUMO_RECORDINGS_OUT");
    std::ostringstream table;
    table << "# page: document, page, kind, size, target; its canvas calls: count, FNV-1a digest\n";
    ReportSettings paper;
    paper.footerLine = "www.example.com/ct-testing";
    std::size_t pages = 0;
    for (const Case& c : cases()) {
        const auto& list = c.doc->pageList();
        for (int page = 0; page < static_cast<int>(list.size()); ++page)
            for (const PageSize& s : kSizes) {
                RecordingCanvas canvas;
                DrawReportPage(canvas, *c.doc, {0, 0, s.width, s.height}, page, s.printing,
                               s.printing ? paper : ReportSettings{}, QImage());
                std::string calls;
                std::uint64_t digest = fnv1a("");
                for (const DrawOp& op : canvas.ops()) {
                    const std::string line = describe(op) + "\n";
                    digest = fnv1a(line, digest);
                    if (outDir) calls += line;
                }
                const std::string key = cformat("%s %d kind=%d %dx%d %s", fileWord(c.name).c_str(),
                                                page, list[static_cast<std::size_t>(page)].kind,
                                                s.width, s.height, s.printing ? "print" : "screen");
                const std::string value = cformat("ops=%zu %016llx", canvas.ops().size(),
                                                  static_cast<unsigned long long>(digest));
                table << key << " " << value << "\n";
                ++pages;
                const auto it = expected.find(key);
                if (it == expected.end())
                    ADD_FAILURE() << key << ": no kept recording";
                else
                    EXPECT_EQ(value, it->second) << key;
                if (outDir) {
                    std::ofstream(std::filesystem::path(outDir) /
                                  cformat("%s-p%d-%dx%d-%s.txt", fileWord(c.name).c_str(), page,
                                          s.width, s.height, s.printing ? "print" : "screen"))
                        << calls;
                }
            }
    }
    EXPECT_EQ(pages, expected.size()) << "kept recordings of pages no longer drawn";
    if (outDir) std::ofstream(std::filesystem::path(outDir) / "page-recordings.txt") << table.str();
}

} // namespace
} // namespace lumo
