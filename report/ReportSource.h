#pragma once
// What the renderer reads from the document: the page list, the overlay count and the
// records (record 0 is the one shown; records 0 and 1 are the two of an overlay), and the
// assessment of record 0 when its CT has a rating. The document implements it; RecordReport is
// a plain holder for tools, tests and benchmarks.

#include "records/Accuracy.h"
#include "records/Assessment.h"
#include "records/luTest.h"
#include "report/PageList.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

class ReportSource {
  public:
    virtual ~ReportSource() = default;
    virtual const std::vector<PageEntry>& pageList() const = 0;
    // 0 for a single record, 2 while two records are overlaid.
    virtual int overlayCount() const = 0;
    // i = 0 or 1.
    virtual const luTest& record(int i) const = 0;
    // Record 0 read against its CT's rating, drawn on the assessment page; null when the CT
    // has no rating (there is no such page then).
    virtual const Assessment* assessment() const { return nullptr; }
    // Record 0's accuracy at its currents and burden, drawn on the Accuracy page; null when the
    // CT has no rating.
    virtual const AccuracyReport* accuracy() const { return nullptr; }
    // What the edits that made record 0 changed, one line an edit ("edited on DATE by USER:
    // ..."), as the record library keeps them; the summary page says them above the note pad.
    virtual const std::vector<std::string>& editNotes() const;
};

class RecordReport : public ReportSource {
  public:
    // One record, or an overlay of two when `second` is given.
    explicit RecordReport(const luTest& first);
    RecordReport(const luTest& first, const luTest& second);
    // One record with its assessment: the page list gains the assessment page.
    RecordReport(const luTest& first, const Assessment& assessment);
    // With its accuracy too: the Accuracy page follows the assessment page.
    RecordReport(const luTest& first, const Assessment& assessment, const AccuracyReport& accuracy);

    const std::vector<PageEntry>& pageList() const override { return pages_; }
    int overlayCount() const override { return overlayCount_; }
    const luTest& record(int i) const override { return records_[i == 1 ? 1 : 0]; }
    const Assessment* assessment() const override { return assessment_ ? &*assessment_ : nullptr; }
    const AccuracyReport* accuracy() const override { return accuracy_ ? &*accuracy_ : nullptr; }
    const std::vector<std::string>& editNotes() const override { return editNotes_; }
    void setEditNotes(std::vector<std::string> notes) { editNotes_ = std::move(notes); }

  private:
    luTest records_[2];
    int overlayCount_ = 0;
    std::vector<PageEntry> pages_;
    std::optional<Assessment> assessment_;
    std::optional<AccuracyReport> accuracy_;
    std::vector<std::string> editNotes_;
};

} // namespace lumo
