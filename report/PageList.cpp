/*
 * Decides which pages a record's report has and in what order, and gives page kinds their listing
 * names. The longer buildPageList appends to the result of the shorter one, so a change to the
 * basic order reaches both. An overlay count of 0 selects the normal pages and a positive one the
 * overlay pages; a negative count matches neither and gives an empty list.
 */
#include "report/PageList.h"

#include "records/luTest.h"

#include <algorithm>

namespace lumo {

std::vector<PageEntry> buildPageList(const luTest& record, int overlayCount) {
    std::vector<PageEntry> pages;
    // Keeps the index inside the record's tests; a count of 0 or less still leaves the summary
    // page.
    const int n = std::clamp(record.numtests, 0, kMaxTests);
    for (int i = 0; i < n; ++i) {
        const TestResult& t = record.tests[static_cast<std::size_t>(i)];
        if (overlayCount == 0) {
            pages.push_back({i, kPageTest});
            if (!t.szBurdenTable.empty()) pages.push_back({i, kPageErrorTable});
            // Either bit is enough, and a test with both still gets one page, since the two
            // results share it.
            if (t.uTestType & (kTestBurden | kTestInsulation)) pages.push_back({i, kPageBurden});
        }
        if (overlayCount > 0) {
            pages.push_back({i, kPageOverlayGraph});
            pages.push_back({i, kPageOverlayData});
        }
    }
    if (overlayCount == 0) {
        pages.push_back({0, kPageSummary});
        if (record.hasPlan) pages.push_back({0, kPagePlan});
    }
    return pages;
}

std::vector<PageEntry> buildPageList(const luTest& record, int overlayCount, bool assessmentPage,
                                     bool accuracyPage) {
    std::vector<PageEntry> pages = buildPageList(record, overlayCount);
    if (assessmentPage && overlayCount == 0) {
        pages.push_back({0, kPageAssessment});
        // Nested on purpose: accuracyPage has no effect without assessmentPage.
        if (accuracyPage) pages.push_back({0, kPageAccuracy});
    }
    return pages;
}

const char* pageKindName(int kind) {
    switch (kind) {
    case kPageTest:
        return "test";
    case kPageErrorTable:
        return "error-table";
    case kPageSummary:
        return "summary";
    case kPageBurden:
        return "burden";
    case kPageOverlayGraph:
        return "overlay-graph";
    case kPageOverlayData:
        return "overlay-data";
    case kPagePlan:
        return "plan";
    case kPageAssessment:
        return "assessment";
    case kPageAccuracy:
        return "accuracy";
    }
    return "unknown";
}

} // namespace lumo
