#pragma once
// What the renderer reads from the document: the page list, the overlay count and the
// records (record 0 is the one shown; records 0 and 1 are the two of an overlay). The
// document implements it; RecordReport is a plain holder for tools, tests and benchmarks.

#include "records/luTest.h"
#include "report/PageList.h"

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
};

class RecordReport : public ReportSource {
  public:
    // One record, or an overlay of two when `second` is given.
    explicit RecordReport(const luTest& first);
    RecordReport(const luTest& first, const luTest& second);

    const std::vector<PageEntry>& pageList() const override { return pages_; }
    int overlayCount() const override { return overlayCount_; }
    const luTest& record(int i) const override { return records_[i == 1 ? 1 : 0]; }

  private:
    luTest records_[2];
    int overlayCount_ = 0;
    std::vector<PageEntry> pages_;
};

} // namespace lumo
