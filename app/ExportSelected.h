#pragma once
// Export Selected…: the records chosen in the Open Test dialog get the automatic export (the
// outputs Application Setup asks for, made again) through the batch engine
// (export/BatchExport.h), with a progress bar and Abort, beside each record or in a folder
// the user chooses; a message says what was written and into which folders.

#include "app/ChosenEdits.h"
#include "app/ChosenRatings.h"
#include "app/ZedOpenFileDlg.h"
#include "export/AutoExport.h"

#include <functional>
#include <string>

class QWidget;

namespace lumo {

class CAppInfo;
class DialogRunner;
class SettingsStore;

struct ExportSelectedContext {
    SettingsStore& store;
    DialogRunner& dialogs; // the Open Test dialog
    // The Open Test dialog's "Library" scope; unset, the dialog lists the folder only.
    ZedOpenFileDlg::LibrarySearch searchLibrary;
    AutoExportSettings settings; // what to export and where the generator is
    int generators = 2;          // report generators at once
    int workers = 1;             // records exported at once
    // The CT ratings the XML's assessment is read against, from the record library; asked
    // before the batch, while Abort is polled, when the outputs carry the assessment. When the
    // library could not give them the records go without one, and the closing message says
    // why. Unset: settings.assessRecord assesses.
    RatingsQuestion ratings = {};
    // The edits the XML names, from the record library, asked after the ratings; when the
    // library could not give them the records go without, and the closing message says why.
    // Unset: settings.editNotesOf names them.
    EditsOfFilesQuestion edits = {};
};

struct ExportSelectedSummary {
    int records = 0, exported = 0, failed = 0;
    bool aborted = false;
};

ExportSelectedSummary ExportSelected(ExportSelectedContext& context, CAppInfo& appInfo,
                                     QWidget* parent);

} // namespace lumo
