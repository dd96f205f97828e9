#pragma once
// Lays out and writes the PDF report: logo band, header, summary table with colour swatches
// and the summary graph, one section per test (results, graph, point tables, error tables),
// the note pad, and a footer on every page.

#include "tools/clReportExport/PdfPages.h"
#include "tools/clReportExport/ReportData.h"
#include "tools/clReportExport/ReportImages.h"
#include "tools/clReportExport/ReportTemplate.h"

#include <string>
#include <vector>

namespace lumo::reportgen {

enum class PdfError { None, ImageMissing, WriteFailed };

// The report's pages for the writer, each footed with the record's file name and date.
// graphsNeedImages: a graph is drawn only where its page image is there, as the single
// report has it; otherwise every graph is drawn from the data. A picture that cannot be read
// is left in images.missing.
std::vector<Page> buildReportPages(QPdfWriter& writer, const ReportData& data,
                                   const ReportTemplate& tmpl, Images& images,
                                   bool graphsNeedImages);

// Every image the data names must be readable; an empty name means no image.
PdfError writePdfReport(const ReportData& data, const ReportTemplate& tmpl,
                        const std::string& pdfPath, std::string& message);

} // namespace lumo::reportgen
