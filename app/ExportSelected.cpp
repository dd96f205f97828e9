#include "app/ExportSelected.h"

#include "app/DialogRunner.h"
#include "app/FileNameText.h"
#include "app/settings/CAppInfo.h"
#include "core/HeldMessages.h"
#include "core/UserInterface.h"
#include "export/BatchReport.h"
#include "records/luTest.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <vector>

namespace lumo {

ExportSelectedSummary ExportSelected(ExportSelectedContext& context, CAppInfo& appInfo,
                                     QWidget* parent) {
    ExportSelectedSummary summary;
    ZedOpenFileDlg dlg(context.store, appInfo, parent);
    dlg.setMultipleMode(true);
    dlg.setTitle("Export Selected");
    dlg.searchLibrary = context.searchLibrary;
    if (!context.dialogs.run(dlg) || dlg.selectedNames().empty()) return summary;
    if (context.settings.outputs.none()) {
        ui().ShowMessage("Application Setup asks for no export (" + choosableOutputNames(" or ") +
                         ").");
        return summary;
    }

    const std::vector<std::string>& names = dlg.selectedNames();
    summary.records = static_cast<int>(names.size());
    QProgressDialog progress(QStringLiteral("Exporting records…"), QStringLiteral("Abort"), 0,
                             summary.records, parent);
    progress.setWindowTitle(QStringLiteral("Export Selected"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    auto aborted = [&] {
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };

    AutoExportSettings settings = context.settings;
    std::vector<ReportJob> jobs;
    std::vector<AutoExportResult> results(names.size());
    std::vector<std::size_t> jobRecord;
    std::size_t current = 0;
    settings.queuePdf = [&](const std::string& xml, const std::string& pdf) {
        jobs.push_back({xml, pdf});
        jobRecord.push_back(current);
    };
    int done = 0;
    std::vector<bool> loaded(names.size(), false);
    std::vector<std::string> said(names.size()); // what each record's export had to say
    for (current = 0; current < names.size() && !aborted(); ++current) {
        const std::string& name = names[current];
        const std::string path = dlg.pathOf(name); // a library row names its file in full
        progress.setLabelText(QStringLiteral("Exporting %1").arg(fileNameText(name)));
        luTest record;
        loaded[current] = record.load(path, appInfo.recordSettings());
        if (loaded[current]) {
            // A box for each record that fails would stop the batch at every one: what the
            // export has to say goes into the closing message, beside the record's name.
            HeldMessages held;
            results[current] = ExportRecord(record, settings.outputs, settings);
            for (const HeldMessages::Message& m : held.take())
                said[current] += (said[current].empty() ? "" : "; ") + m.text;
        }
        if (!loaded[current] || jobRecord.empty() || jobRecord.back() != current)
            progress.setValue(++done);
    }
    const std::size_t visited = current;
    if (!jobs.empty() && !progress.wasCanceled()) {
        BatchReportControl control;
        control.processes = context.generators;
        control.aborted = aborted;
        control.finished = [&](std::size_t job, const ReportJobResult& r) {
            results[jobRecord[job]].add(ExportOutput::Kind::Pdf, jobs[job].pdfPath, r.made);
            std::string& note = said[jobRecord[job]];
            if (!r.made && !r.message.empty()) note += (note.empty() ? "" : "; ") + r.message;
            progress.setValue(++done);
        };
        RunReportGeneratorBatch(settings.installDir, jobs, control);
    }
    summary.aborted = progress.wasCanceled();
    progress.close();

    std::string failures;
    for (std::size_t i = 0; i < visited; ++i) {
        if (loaded[i] && results[i].ok()) {
            ++summary.exported;
            continue;
        }
        ++summary.failed;
        failures += "\n" + names[i];
        if (!loaded[i]) failures += ": cannot be read";
        if (!said[i].empty()) failures += ": " + said[i];
    }
    std::string text = std::to_string(summary.exported) + " of " + std::to_string(summary.records) +
                       " records exported into the Xml, pdf and Excel folders beside each "
                       "record.";
    if (summary.aborted) text += "\nAborted: the records not reached were not exported.";
    if (summary.failed) text += "\nNot exported:" + failures;
    ui().ShowMessage(text);
    return summary;
}

} // namespace lumo
