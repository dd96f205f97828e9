/*
 * Takes one job report from the choice of records to the closing message. RunJobReport asks for
 * the records, the title and the PDF path in turn, puts the optional library questions through the
 * context's callbacks, and hands the answers to MakeJobReport as options. One progress dialog
 * covers both the questions and the report, and the same control.aborted is polled in both. The
 * library's flags stay in local maps, which the options' lambdas look up by file while the report
 * is made. A library question that fails does not stop the report; its error becomes a line of the
 * message.
 */
#include "app/JobReportCommand.h"

#include "app/DialogRunner.h"
#include "app/FileNameText.h"
#include "app/settings/CAppInfo.h"
#include "core/PathJoin.h"
#include "core/UserInterface.h"
#include "export/JobReport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QProgressDialog>

#include <filesystem>
#include <vector>

namespace lumo {

std::optional<std::string> askJobReportTitle(QWidget* parent) {
    bool ok = false;
    const QString title =
        QInputDialog::getText(parent, QStringLiteral("Job Report"),
                              QStringLiteral("Title on the cover (empty: the report's own title):"),
                              QLineEdit::Normal, QString(), &ok);
    // The text is empty both on Cancel and when an empty field is accepted; only ok tells them
    // apart. An accepted field of blanks comes back as an empty string, not as nullopt.
    if (!ok) return std::nullopt;
    return title.trimmed().toStdString();
}

std::optional<std::string> askJobReportPdf(QWidget* parent, const std::string& suggested) {
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Job Report"),
                                                      QString::fromStdString(suggested),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

JobReportSummary RunJobReport(JobReportContext& context, CAppInfo& appInfo, QWidget* parent) {
    JobReportSummary summary;
    ZedOpenFileDlg dlg(context.store, appInfo, parent);
    dlg.setMultipleMode(true);
    dlg.setTitle("Job Report");
    dlg.searchLibrary = context.searchLibrary;
    // This return and the next two hand back the default summary: written and aborted are both
    // false, pdfPath is empty and no message is shown.
    if (!context.dialogs.run(dlg) || dlg.selectedNames().empty()) return summary;
    const std::optional<std::string> title = context.askTitle();
    if (!title) return summary;
    const std::optional<std::string> pdf =
        context.askPdfPath(dlg.folder().empty() ? std::string("Job Report.pdf")
                                                : joinPath(dlg.folder(), "Job Report.pdf"));
    // askPdfPath may be any function, so an empty path counts as a cancel just as nullopt does.
    if (!pdf || pdf->empty()) return summary;
    summary.pdfPath = *pdf;

    std::vector<std::string> files;
    for (const std::string& name : dlg.selectedNames())
        files.push_back(dlg.pathOf(name)); // a library row names its file in full
    const int total = static_cast<int>(files.size());
    // Reading every record, then laying each out, then writing the PDF.
    QProgressDialog progress(QStringLiteral("Reading the records…"), QStringLiteral("Abort"), 0,
                             2 * total + 1, parent);
    progress.setWindowTitle(QStringLiteral("Job Report"));
    // control.aborted runs the event loop in the middle of the work; window modality keeps input
    // from the parent window meanwhile.
    progress.setWindowModality(Qt::WindowModal);
    // Without this Qt would hold the dialog back for its default delay, and Abort with it.
    progress.setMinimumDuration(0);
    auto name = [](const std::string& path) {
        return fileNameText(std::filesystem::path(path).filename().string());
    };
    JobReportOptions options;
    options.title = *title;
    options.installDir = context.installDir;
    options.recordSettings = appInfo.recordSettings();
    JobReportControl control;
    // The work runs on this thread, so a click on Abort is only noticed when events are processed
    // here; the longer a step goes without polling, the later it stops.
    control.aborted = [&] {
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    std::string ratingsError;
    if (context.ratings) {
        progress.setLabelText(QStringLiteral("Reading the CTs' ratings…"));
        progress.setValue(0); // shown, with its Abort, while the library is asked
        options.assessRecord = assessorOf(
            context.ratings(files, options.recordSettings, control.aborted, ratingsError));
    }
    std::string editsError;
    if (context.edits && ratingsError.empty()) {
        progress.setLabelText(QStringLiteral("Reading the records' edits…"));
        options.editNotesOf = editNotesOf(context.edits(files, control.aborted, editsError));
    }
    // Declared outside the if because the lambda below keeps a reference and is called from
    // MakeJobReport; the map must live until that returns. The same holds for sisters.
    std::map<std::string, std::string> flags;
    std::string flagsError;
    if (context.historyFlags) {
        progress.setLabelText(QStringLiteral("Reading the CTs' histories…"));
        flags = context.historyFlags(files, options.recordSettings, control.aborted, flagsError);
        options.historyFlag = [&flags](const luTest&, const std::string& file) {
            // The key is the path exactly as it stands in files. A file that is not in the map has
            // no flag and gives an empty text.
            const auto it = flags.find(file);
            return it == flags.end() ? std::string() : it->second;
        };
    }
    std::map<std::string, std::string> sisters;
    std::string sistersError;
    // Polled before asking, so an Abort during the earlier questions spares the library this one.
    if (context.sisterFlags && !control.aborted()) {
        progress.setLabelText(QStringLiteral("Comparing the CTs with their sister units…"));
        sisters = context.sisterFlags(files, options.recordSettings, control.aborted, sistersError);
        options.sisterFlag = [&sisters](const luTest&, const std::string& file) {
            const auto it = sisters.find(file);
            return it == sisters.end() ? std::string() : it->second;
        };
    }
    // The bar runs through both passes over the files. With 3 files its range is 0 to 7: reading
    // fills 0 to 3, laying out adds 3 (done 2 shows 5), and writing stands at 6. That is one short
    // of the maximum, at which the dialog would reset and hide itself.
    control.progress = [&](const JobReportProgress& p) {
        const int done = static_cast<int>(p.done);
        switch (p.stage) {
        case JobReportProgress::Stage::Reading:
            progress.setLabelText(QStringLiteral("Reading %1").arg(name(p.file)));
            progress.setValue(done);
            break;
        case JobReportProgress::Stage::LayingOut:
            progress.setLabelText(QStringLiteral("Laying out %1").arg(name(p.file)));
            progress.setValue(total + done);
            break;
        case JobReportProgress::Stage::Writing:
            progress.setLabelText(QStringLiteral("Writing %1").arg(name(*pdf)));
            progress.setValue(2 * total);
            break;
        }
    };
    const JobReportResult r = MakeJobReport(files, *pdf, options, control);
    progress.close();
    summary.written = r.written;
    summary.aborted = r.aborted;
    summary.included = r.included;
    summary.leftOut = r.failures.size();

    std::string text;
    if (r.written)
        text = "The job report of " + std::to_string(r.included) +
               (r.included == 1 ? " record" : " records") + " was written to " + *pdf + ".";
    else
        text = r.message + ".";
    // An empty History column is no clean bill when the library was not asked.
    if (r.written && !flagsError.empty()) text += "\nNo history flags: " + flagsError;
    // Like the other library notes, added only to a written report, since it explains what is
    // blank in that PDF.
    if (r.written && !sistersError.empty()) text += "\nNo sister unit flags: " + sistersError;
    // Nor is "no rating" where the library could not give the ratings.
    if (r.written && !ratingsError.empty()) text += "\nNo verdicts: " + ratingsError;
    if (r.written && !editsError.empty()) text += "\nNo edits named: " + editsError;
    // Listed whether or not the PDF was written, so the reasons for the left out files also follow
    // a failure message.
    if (!r.failures.empty()) {
        text += "\nLeft out:";
        for (const JobRecordFailure& f : r.failures)
            text += "\n" + name(f.file).toStdString() + ": " + f.message;
    }
    ui().ShowMessage(text);
    return summary;
}

} // namespace lumo
