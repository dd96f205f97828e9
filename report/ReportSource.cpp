/*
 * Copies one or two records, with any assessment and accuracy results, into the report source,
 * then builds the page list from the stored first record.
 */
#include "report/ReportSource.h"

namespace lumo {

const std::vector<std::string>& ReportSource::editNotes() const {
    // Static because the caller receives a reference, which must stay valid after the return.
    static const std::vector<std::string> none;
    return none;
}

RecordReport::RecordReport(const luTest& first) {
    records_[0] = first;
    pages_ = buildPageList(records_[0], 0);
}

RecordReport::RecordReport(const luTest& first, const luTest& second) {
    records_[0] = first;
    records_[1] = second;
    // Counts both records, so 2 rather than 1; set before the page list is built from it.
    overlayCount_ = 2;
    pages_ = buildPageList(records_[0], overlayCount_);
}

RecordReport::RecordReport(const luTest& first, const Assessment& assessment) {
    records_[0] = first;
    assessment_ = assessment;
    pages_ = buildPageList(records_[0], 0, true);
}

RecordReport::RecordReport(const luTest& first, const Assessment& assessment,
                           const AccuracyReport& accuracy) {
    records_[0] = first;
    assessment_ = assessment;
    accuracy_ = accuracy;
    pages_ = buildPageList(records_[0], 0, true, true);
}

} // namespace lumo
