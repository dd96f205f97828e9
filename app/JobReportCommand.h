#pragma once
// Job Report…: the records chosen in the Open Test dialog in one PDF for the customer (a
// cover with the title asked for, a summary table, then every record's report), with a
// progress bar and Abort; a message says what was written and where, and names every record
// left out.

#include "app/ChosenEdits.h"
#include "app/ChosenRatings.h"
#include "app/ZedOpenFileDlg.h"
#include "records/Accuracy.h"
#include "records/Assessment.h"
#include "records/RecordSettings.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace lumo {

class CAppInfo;
class DialogRunner;
class SettingsStore;
class luTest;

struct JobReportContext {
    SettingsStore& store;
    DialogRunner& dialogs; // the Open Test dialog
    // The Open Test dialog's "Library" scope; unset, the dialog lists the folder only.
    ZedOpenFileDlg::LibrarySearch searchLibrary;
    // The title on the cover; nothing when the user cancels. Empty: the report's own title.
    std::function<std::optional<std::string>()> askTitle;
    // Where to write the PDF, offered the suggested path; nothing when the user cancels.
    std::function<std::optional<std::string>(const std::string& suggested)> askPdfPath;
    std::string installDir; // report generator, template, schema, logo and swatches
    // The CT ratings the records are assessed against, from the record library; asked before
    // the report is made, while aborted() is polled. When the library could not give them,
    // error says why and the report has no verdicts. Unset: no verdicts.
    RatingsQuestion ratings = {};
    // The history flags of the files ("investigate", "watch"; app/HistoryFlag.h) by file,
    // from the record library; asked before the report is made, while aborted() is polled.
    // When the library could not give them, error says why. Unset: no flags.
    std::function<std::map<std::string, std::string>(
        const std::vector<std::string>& files, const RecordSettings& settings,
        const std::function<bool()>& aborted, std::string& error)>
        historyFlags;
    // The same for the outliers among the records' sister units (app/SisterFlag.h).
    std::function<std::map<std::string, std::string>(
        const std::vector<std::string>& files, const RecordSettings& settings,
        const std::function<bool()>& aborted, std::string& error)>
        sisterFlags;
    // The edits each record's part of the report names, from the record library, asked after
    // the ratings (not of a library that has just failed to give them). Unset: none.
    EditsOfFilesQuestion edits = {};
};

struct JobReportSummary {
    bool written = false, aborted = false;
    std::size_t included = 0, leftOut = 0;
    std::string pdfPath;
};

// The Qt dialogs for the title and the PDF's name.
std::optional<std::string> askJobReportTitle(QWidget* parent);
std::optional<std::string> askJobReportPdf(QWidget* parent, const std::string& suggested);

JobReportSummary RunJobReport(JobReportContext& context, CAppInfo& appInfo, QWidget* parent);

} // namespace lumo
