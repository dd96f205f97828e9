#include "records/RecordChanges.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"

#include <algorithm>

namespace lumo {

std::vector<std::string> recordChanges(const luTest& before, const luTest& after) {
    std::vector<std::string> out;
    const std::pair<const char*, std::string luTest::*> texts[] = {
        {"company", &luTest::company},
        {"station", &luTest::station},
        {"circuit", &luTest::circuit},
        {"manufacturer", &luTest::manufacturer},
        {"model", &luTest::model},
        {"serialnumber", &luTest::serialnumber},
        {"operatorname", &luTest::operatorname},
        {"comment", &luTest::comment}};
    for (const auto& [name, field] : texts)
        if (before.*field != after.*field)
            out.push_back(std::string(name) + ": " + codePageToUtf8(before.*field) + " \u2192 " +
                          codePageToUtf8(after.*field));
    const int tests = std::clamp(std::min(before.numtests, after.numtests), 0, kMaxTests);
    for (int t = 0; t < tests; ++t) {
        const TestResult& a = before.tests[static_cast<std::size_t>(t)];
        const TestResult& b = after.tests[static_cast<std::size_t>(t)];
        if (a.nNamePlateNum != b.nNamePlateNum || a.fNamePlateDen != b.fNamePlateDen)
            out.push_back(cformat("test %d nameplate: %d/%g \u2192 %d/%g", t + 1, a.nNamePlateNum,
                                  a.fNamePlateDen, b.nNamePlateNum, b.fNamePlateDen));
        for (int p = 0; p < kGraphPointCount; ++p) {
            const GraphPoint& x = a.graphPoints[static_cast<std::size_t>(p)];
            const GraphPoint& y = b.graphPoints[static_cast<std::size_t>(p)];
            if (x.gpAmps == y.gpAmps && x.gpVolts == y.gpVolts) continue;
            out.push_back(cformat("test %d point %d: %g A, %g V \u2192 %g A, %g V", t + 1, p + 1,
                                  x.gpAmps, x.gpVolts, y.gpAmps, y.gpVolts));
        }
    }
    if (before.numtests != after.numtests)
        out.push_back(cformat("tests: %d \u2192 %d", before.numtests, after.numtests));
    return out;
}

} // namespace lumo
