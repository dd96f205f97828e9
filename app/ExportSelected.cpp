#include "app/ExportSelected.h"

#include "app/DialogRunner.h"
#include "app/FileNameText.h"
#include "app/settings/CAppInfo.h"
#include "core/UserInterface.h"
#include "export/BatchExport.h"
#include "export/OutputKinds.h"
#include "records/luTest.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace lumo {
namespace {

// "Xml", "Xml and pdf", "Xml, pdf and Excel"
std::string joinedFolders(const std::vector<std::string>& folders) {
    std::string out;
    for (std::size_t i = 0; i < folders.size(); ++i)
        out += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
    return out;
}

// The sub-folders a batch wrote into, in the table's order.
std::vector<std::string> foldersWritten(const BatchExportResult& batch) {
    std::vector<std::string> folders;
    for (const OutputKindRow& row : outputKinds()) {
        bool written = false;
        for (const BatchRecordResult& r : batch.records)
            if (const ExportOutput* o = r.outputs.find(row.id); o && o->written) written = true;
        if (written && std::find(folders.begin(), folders.end(), row.subFolder) == folders.end())
            folders.push_back(row.subFolder);
    }
    return folders;
}

// The ratings the records' XML is assessed against, from the library's thread before the
// batch, so no worker (nor the window's thread, which exports a lone record) asks the library
// itself. Why the library could not give them, or empty.
std::string askRatings(const ExportSelectedContext& context, BatchExportRequest& request,
                       CAppInfo& appInfo, QProgressDialog& progress) {
    if (!context.ratings) return {};
    request.settings.assessRecord = nullptr;
    if (!withWhatTheyNeed(request.settings.outputs).has(OutputKind::Xml)) return {};
    progress.setLabelText(QStringLiteral("Reading the CTs' ratings…"));
    progress.setValue(0); // shown, with its Abort, while the library is asked
    std::string error;
    request.settings.assessRecord = assessorOf(
        context.ratings(request.files, appInfo.recordSettings(), request.aborted, error));
    progress.setLabelText(QStringLiteral("Exporting records…"));
    return error;
}

// The edits the records' XML names, from the library's thread as the ratings are; not asked
// of a library that has just failed to give the ratings. Why it could not give them, or empty.
std::string askEdits(const ExportSelectedContext& context, BatchExportRequest& request,
                     const std::string& ratingsError, QProgressDialog& progress) {
    if (!context.edits) return {};
    request.settings.editNotesOf = nullptr;
    if (!ratingsError.empty() || !withWhatTheyNeed(request.settings.outputs).has(OutputKind::Xml))
        return {};
    progress.setLabelText(QStringLiteral("Reading the records' edits…"));
    std::string error;
    request.settings.editNotesOf =
        editNotesOf(context.edits(request.files, request.aborted, error));
    progress.setLabelText(QStringLiteral("Exporting records…"));
    return error;
}

} // namespace

ExportSelectedSummary ExportSelected(ExportSelectedContext& context, CAppInfo& appInfo,
                                     QWidget* parent) {
    ExportSelectedSummary summary;
    // The window's channel, as its export settings carry it.
    UserInterface& channel = context.settings.channel ? *context.settings.channel : ui();
    // Said before the records are chosen, not after.
    if (context.settings.outputs.none()) {
        channel.ShowMessage("Application Setup asks for no export (" +
                            choosableOutputNames(" or ") +
                            "): tick them under Automatic export in File > Application Setup.");
        return summary;
    }
    ZedOpenFileDlg dlg(context.store, appInfo, parent);
    dlg.setMultipleMode(true);
    dlg.setTitle("Export Selected");
    dlg.searchLibrary = context.searchLibrary;
    if (!context.dialogs.run(dlg) || dlg.selectedNames().empty()) return summary;
    const std::vector<std::string>& names = dlg.selectedNames();

    // Beside each record, as the automatic export writes them, unless the user points
    // elsewhere.
    BatchExportRequest request;
    request.settings = context.settings;
    if (channel.AskYesNo("Export Selected",
                         "Export into another folder instead of beside each record?") ==
        Answer::Yes) {
        const std::string start = dlg.pathOf(names.front());
        const auto folder = channel.BrowseForFolder(
            "Select Folder to Export To", std::filesystem::path(start).parent_path().string());
        if (!folder) return summary;
        request.settings.destination = *folder;
    }

    summary.records = static_cast<int>(names.size());
    QProgressDialog progress(QStringLiteral("Exporting records…"), QStringLiteral("Abort"), 0,
                             summary.records, parent);
    progress.setWindowTitle(QStringLiteral("Export Selected"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);

    for (const std::string& name : names)
        request.files.push_back(dlg.pathOf(name)); // a library row names its file in full
    request.generators = context.generators;
    // As many records at once as there are cores, each on a worker of its own: the workers
    // speak only to their records' held channels, and the progress, Abort and the generators
    // stay on the window's thread.
    request.workers = context.workers;
    request.owner = &channel;
    // A box for each record that fails would stop the batch at every one: what the export
    // has to say goes into the closing message, beside the record's name.
    request.holdMessages = true;
    request.load = [&appInfo](const std::string& file, luTest& record, std::string& why) {
        why = "cannot be read";
        return record.load(file, appInfo.recordSettings());
    };
    request.aborted = [&] {
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    const std::string ratingsError = askRatings(context, request, appInfo, progress);
    const std::string editsError = askEdits(context, request, ratingsError, progress);
    const BatchExportResult batch = RunBatchExport(request, [&](const BatchExportEvent& e) {
        progress.setValue(static_cast<int>(e.done));
        if (e.record + 1 < names.size() && e.stage == BatchExportEvent::Stage::Record)
            progress.setLabelText(
                QStringLiteral("Exporting %1").arg(fileNameText(names[e.record + 1])));
    });
    summary.aborted = batch.aborted || progress.wasCanceled();
    progress.close();

    std::string failures;
    using State = BatchRecordResult::State;
    for (std::size_t i = 0; i < batch.records.size(); ++i) {
        const BatchRecordResult& r = batch.records[i];
        if (r.state == State::Exported) {
            ++summary.exported;
            continue;
        }
        if (r.state == State::NotStarted) continue;
        ++summary.failed;
        failures += "\n" + names[i];
        std::string said = r.state == State::Unreadable ? r.loadError : std::string();
        for (const HeldMessages::Message& m : r.held)
            said += (said.empty() ? "" : "; ") + m.text;
        if (!r.pdfFailure.empty()) said += (said.empty() ? "" : "; ") + r.pdfFailure;
        if (!said.empty()) failures += ": " + said;
    }
    std::string text = std::to_string(summary.exported) + " of " + std::to_string(summary.records) +
                       " records exported";
    if (const std::vector<std::string> folders = foldersWritten(batch); !folders.empty()) {
        text +=
            " into the " + joinedFolders(folders) + (folders.size() == 1 ? " folder" : " folders");
        text += request.settings.destination.empty() ? " beside each record"
                                                     : " in " + request.settings.destination;
    }
    text += ".";
    if (summary.exported && !ratingsError.empty())
        text += "\nExported without their assessment: " + ratingsError;
    if (summary.exported && !editsError.empty())
        text += "\nExported without their edits: " + editsError;
    if (summary.aborted) text += "\nAborted: the records not reached were not exported.";
    if (summary.failed) text += "\nNot exported:" + failures;
    channel.ShowMessage(text);
    return summary;
}

} // namespace lumo
