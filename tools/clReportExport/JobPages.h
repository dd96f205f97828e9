#pragma once
// The front of a job report: a cover page (logo, title, company, date, how many records) and
// the summary table, one row a record, with the page each record's report starts on.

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

} // namespace lumo::reportgen
