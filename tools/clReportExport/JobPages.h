#pragma once
// The front of a job report: a cover page (logo, title, company, stations, test dates,
// operators, test set, the number of records, and a block to sign) and the summary table,
// one row a record, with the page each record's report starts on.

#include "tools/clReportExport/JobData.h"
#include "tools/clReportExport/PdfPages.h"
#include "tools/clReportExport/ReportImages.h"

#include <memory>
#include <vector>

class QPdfWriter;

namespace lumo::reportgen {

// rows are the records that made it into the report, in its order; firstPages[i] is filled
// in by the caller once the pages are counted (it is read when the pages are painted). Every
// page is footed with the title.
std::vector<Page> buildJobFrontPages(QPdfWriter& writer, const ReportTemplate& tmpl,
                                     const JobData& job, const std::vector<JobRow>& rows,
                                     Images& images,
                                     std::shared_ptr<const std::vector<int>> firstPages);

// Column widths that fit their texts: each column gets its widest text (natural) when they
// all fit in total, the room left shared among the columns that may wrap; otherwise the
// columns of yield rank 1 give up room, the widest first, down to their widest word (least),
// then those of rank 2; rank 0 never does. Millimetres.
struct ColumnNeed {
    double natural = 0, least = 0;
    int yields = 0;
};
std::vector<double> fitColumns(const std::vector<ColumnNeed>& needs, double total);

} // namespace lumo::reportgen
