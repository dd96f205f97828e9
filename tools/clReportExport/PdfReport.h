#pragma once
// Lays out and writes the PDF report: logo band, header, summary table with colour swatches
// and the summary graph, one section per test (results, graph, point tables, error tables),
// the note pad, and a footer on every page.

#include "tools/clReportExport/ReportData.h"
#include "tools/clReportExport/ReportTemplate.h"

#include <string>

namespace lumo::reportgen {

enum class PdfError { None, ImageMissing, WriteFailed };

// Every image the data names must be readable; an empty name means no image.
PdfError writePdfReport(const ReportData& data, const ReportTemplate& tmpl,
                        const std::string& pdfPath, std::string& message);

} // namespace lumo::reportgen
