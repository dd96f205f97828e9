#pragma once
// Lays out and writes the PDF report: logo band, header, summary table with colour swatches
// and the summary graph, one section per test (results, graph, point tables, error tables),
// the note pad, the assessment and Accuracy pages when the data has them, and a footer on
// every page.

#include "tools/clReportExport/PdfPages.h"
#include "tools/clReportExport/ReportData.h"
#include "tools/clReportExport/ReportImages.h"
#include "tools/clReportExport/ReportTemplate.h"

#include <string>
#include <vector>

namespace lumo::reportgen {

enum class PdfError { None, ImageMissing, WriteFailed };

// Single: the record's own PDF. A graph is drawn only where its page image is there, each
// test starts a page of its own, and the Accuracy page follows the assessment page.
// Job: the record inside a job report. Every graph is drawn from the data (a job has no page
// images), and the pages are packed: the record opens with its name instead of the logo
// band, the summary graph has the burden and insulation results beside it, a test is its
// graph with its figures and data points beside it, tests follow one another on a page
// (none cut across two), the error tables of every test come together after the tests, and
// the assessment follows on (the Accuracy page is left to the record's own PDF).
enum class ReportForm { Single, Job };

// The report's pages for the writer, each footed with the record's file name and date. A
// picture that cannot be read is left in images.missing.
std::vector<Page> buildReportPages(QPdfWriter& writer, const ReportData& data,
                                   const ReportTemplate& tmpl, Images& images, ReportForm form);

// Every image the data names must be readable; an empty name means no image.
PdfError writePdfReport(const ReportData& data, const ReportTemplate& tmpl,
                        const std::string& pdfPath, std::string& message);

} // namespace lumo::reportgen
