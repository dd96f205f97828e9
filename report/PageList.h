#pragma once
// The report's page list: one entry per page, with the test it shows and its kind, built
// from the record (and the overlay count) when a record is opened.

#include <vector>

namespace lumo {

class luTest;

enum PageKind {
    kPageTest = 1,         // test page of one test
    kPageErrorTable = 2,   // current ratio and phase error tables of one test
    kPageSummary = 3,      // summary of the record
    kPageBurden = 4,       // burden and insulation results of one test
    kPageOverlayGraph = 5, // overlay graph of one test
    kPageOverlayData = 6,  // overlay data of one test
    kPagePlan = 7,         // the embedded test plan
    kPageAssessment = 8,   // the CT's assessment against its rating
    kPageAccuracy = 9,     // each tap's errors at its currents and burden
};

struct PageEntry {
    int test = 0;
    int kind = kPageTest;
    bool operator==(const PageEntry&) const = default;
};

// The pages of a record: for each test a test page, then an error-table page when it has a
// burden table and a burden page when it ran the burden or insulation test; then the summary
// and, when a plan is embedded, the plan page. With an overlay (overlayCount above 0) each
// test gets an overlay graph page and an overlay data page instead, and there is no summary
// or plan page. The list has as many entries as the record needs (a 20-test record with every
// page kind needs 62).
std::vector<PageEntry> buildPageList(const luTest& record, int overlayCount);
// The same, with the assessment page after the plan page (after the summary when there is no
// plan) when `assessmentPage` is set and no overlay is shown. Without it the list is the one
// above, page for page.
// The Accuracy page follows the assessment page when `accuracyPage` is set too.
std::vector<PageEntry> buildPageList(const luTest& record, int overlayCount, bool assessmentPage,
                                     bool accuracyPage = false);

// Short name of a page kind ("test", "summary", ...), for listings.
const char* pageKindName(int kind);

} // namespace lumo
