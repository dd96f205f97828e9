/*
 * Each constructor copies its records in before it builds the page list from record 0, passing on
 * the overlay count and whether there is an assessment.
 */
#include "report/ReportSource.h"

namespace lumo {

RecordReport::RecordReport(const luTest& first) {
    records_[0] = first;
    pages_ = buildPageList(records_[0], 0);
}

RecordReport::RecordReport(const luTest& first, const luTest& second) {
    records_[0] = first;
    records_[1] = second;
    overlayCount_ = 2;
    pages_ = buildPageList(records_[0], overlayCount_);
}

RecordReport::RecordReport(const luTest& first, const Assessment& assessment) {
    records_[0] = first;
    assessment_ = assessment;
    pages_ = buildPageList(records_[0], 0, true);
}

} // namespace lumo
