#pragma once
// The automatic export: after a record file is saved or opened, and on the Export command,
// the page images, the XML report data, the PDF report (by the report generator) and the
// report workbook, each as the settings ask, into the Xml, pdf and Excel sub-folders beside
// the record file. Outputs newer than the record are not made again unless forced.

#include "core/Picture.h"
#include "export/OutputKinds.h"
#include "export/ReportGenerator.h"
#include "records/Accuracy.h"
#include "records/Assessment.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class luTest;
class UserInterface;
struct XmlReportAccuracy;
struct XmlReportAssessment;

struct AutoExportSettings {
    // The outputs chosen (Application Setup, lumo-cli's options); what they are made with
    // comes along (export/OutputKinds.h).
    OutputSet outputs;
    // Where the sub-folders of the outputs go: empty beside each record, as the automatic
    // export always does; a folder for an Export Selected the user pointed elsewhere.
    std::string destination;
    std::string installDir; // report generator, template, schema, logo and swatches
    // What the export says (its failures, the please-wait box) and who keeps the window alive
    // while it waits: the window, lumo-cli's console, a batch's channel for the record. Not
    // owned; nothing: standard error (consoleUserInterface).
    UserInterface* channel = nullptr;
    // Writes the report workbook, telling the channel what failed, with the page images this
    // run drew (nothing when they were on disk already); empty when this build or program has
    // none.
    std::function<bool(const luTest& record, const std::string& path, UserInterface& channel,
                       const std::vector<DrawnPicture>& drawn)>
        writeWorkbookReport;
    // Generator time-out in milliseconds; 0 waits as long as it runs.
    int generatorTimeoutMs = 0;
    // When set, a wanted PDF is handed here once its XML is written, instead of made at once:
    // a caller exporting many records makes their PDFs with one batch of the generator, and
    // adds their outputs itself.
    std::function<void(const std::string& xmlPath, const std::string& pdfPath)> queuePdf;
    // The record read against its CT's rating; nothing when the CT has none. The XML (and
    // so the PDF) then carries the assessment and the Accuracy page.
    std::function<std::optional<RatedReading>(const luTest& record)> assessRecord;
    // What the edits that made the record changed, one line an edit, for the XML (and so the
    // PDF); unset or empty: none.
    std::function<std::vector<std::string>(const luTest& record)> editNotesOf;
};

// The assessment in the XML's words: the assessment page's verdict and lines.
XmlReportAssessment xmlReportAssessment(const Assessment& assessment);
// The Accuracy page in the XML's words: its lines, the table's rows as cells.
XmlReportAccuracy xmlReportAccuracy(const AccuracyReport& accuracy);

// One output of an export run: what it is, where it went, and whether it was written.
struct ExportOutput {
    using Kind = OutputKind;
    Kind kind;
    std::string path; // the file (for the page images: the record's image folder)
    bool written = false;
};

// What an export run wrote and what failed; the messages the user saw went through the UI
// seam as each part failed.
struct AutoExportResult {
    std::vector<ExportOutput> outputs;
    // Why nothing was made, when the folder of the outputs cannot be written (the message
    // the user saw); the outputs wanted are then listed as not written.
    std::string refusal;
    // False when no output was attempted (nothing wanted, or everything fresh).
    bool attempted() const { return !outputs.empty(); }
    bool ok() const;
    const ExportOutput* find(ExportOutput::Kind kind) const;
    void add(ExportOutput::Kind kind, std::string path, bool written);
};

const char* exportKindName(ExportOutput::Kind kind);

// The entry point: decides what is wanted (and fresh), then runs ExportRecord behind the
// please-wait box.
AutoExportResult AutoExport(luTest& record, bool force, const AutoExportSettings& settings);

// Makes the outputs asked for (and what they are made with) in the table's order, without
// the freshness check or the please-wait box.
AutoExportResult ExportRecord(luTest& record, OutputSet outputs,
                              const AutoExportSettings& settings);

// One record's export under way, as each output's writer sees it.
struct OutputRun {
    luTest& record;
    const AutoExportSettings& settings;
    AutoExportResult& result;
    // The path the outputs are named from: the record's own, or its name in the destination.
    std::string stem;
    // The page images as this run drew them, for the workbook.
    std::vector<DrawnPicture> drawn;
    // The file of an output: stem D/N.E gives D/SUB/N.EXT (D/SUB is created).
    std::string path(OutputKind kind) const;
};

// The channel an export speaks to.
UserInterface& exportChannel(const AutoExportSettings& settings);

// The writer of each output, by its id.
using OutputWriter = void (*)(OutputRun&);
OutputWriter outputWriter(OutputKind kind);

// Runs the generator with the template, schema, XML and PDF paths as four arguments (no
// shell), keeping the user interface alive while it runs. True for exit status 0 when the
// PDF it leaves is a new file that starts with "%PDF".
bool RunReportGenerator(const std::string& templateName, const std::string& schemaName,
                        const std::string& xmlPath, const std::string& pdfPath,
                        const AutoExportSettings& settings);

// D/N.E with extension X and sub-folder S gives D/S/N.X; D/S is created.
std::string BuildExportPath(const std::string& recordPath, const std::string& extension,
                            const std::string& subFolder);

// Creates every missing folder of path; failures are ignored (the write that follows fails).
void MakeDirectories(const std::string& path);

} // namespace lumo
