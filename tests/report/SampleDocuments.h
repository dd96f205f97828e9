#pragma once
// The documents the whole-page report tests draw: the sample records shipped with the program,
// their overlay, and fixtures for the page kinds the samples lack (burden, error table,
// ten-test summary).

#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumo::test {

inline luTest loadSample(const char* name) {
    luTest r;
    EXPECT_TRUE(r.load(std::string(LUMO_SAMPLES_DIR) + "/" + name, RecordSettings{})) << name;
    return r;
}

// A record with the page kinds the samples lack: a burden page with burden, insulation and
// winding resistance, and a summary with the burden and insulation block.
inline luTest burdenRecord() {
    luTest r = makeRecord(4);
    r.tests[3].uTestType = kTestBurden | kTestInsulation | kTestWindingRes | kTestRatio;
    r.tests[3].fWindingRes = 1520;
    r.tests[1].szBurdenTable =
        "BURDEN TABLE #01\r\nVA/COS   1.0    0.8    0.5\r\n 2.5   0.12   0.15   0.21*\r\n"
        "PHASE ERROR TABLE #01\r\n 2.5   3.1   4.0   5.2*\r\n";
    r.X400fBurdenReqCur = 5, r.X400fBurdenMeasCur = 4.987, r.X400fBurdenTestVtg = 123.456;
    r.X400fBurdenPhase = 45.67, r.X400fBurdenZ = 2.475, r.X400fBurdenMeasVA = 61.56;
    r.X400fBurdenCosPhi = 0.99, r.X400fMeggerReqV = 5000, r.X400fMeggerMeasV = 5003.4;
    r.X400fMeggerL = 0.42, r.X400fMeggerOhms = 2400;
    return r;
}

struct Documents {
    std::vector<std::unique_ptr<RecordReport>> docs;
    std::vector<std::string> names;
};

// In this order: three-taps, feeder4-planned, their overlay, the burden fixture, ten tests.
inline const Documents& sampleDocuments() {
    static const Documents d = [] {
        Documents out;
        const luTest three = loadSample("three-taps.tst-lumo");
        const luTest planned = loadSample("feeder4-planned.tst-lumo");
        auto add = [&](std::unique_ptr<RecordReport> doc, const char* name) {
            out.docs.push_back(std::move(doc));
            out.names.emplace_back(name);
        };
        add(std::make_unique<RecordReport>(three), "three-taps");
        add(std::make_unique<RecordReport>(planned), "feeder4-planned");
        add(std::make_unique<RecordReport>(three, planned), "overlay");
        add(std::make_unique<RecordReport>(burdenRecord()), "burden fixture");
        add(std::make_unique<RecordReport>(makeRecord(10)), "ten tests");
        return out;
    }();
    return d;
}

} // namespace lumo::test
