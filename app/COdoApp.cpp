#include "app/COdoApp.h"

#include "app/AboutDlg.h"
#include "app/CMainFrame.h"
#include "app/COdoView.h"
#include "app/DeviceLink.h"
#include "app/DialogRunner.h"
#include "app/OpenFailure.h"
#include "app/PrintJob.h"
#include "app/WindowCaption.h"
#include "app/ui/QtUserInterface.h"
#include "core/CFormat.h"
#include "core/ProgramFolder.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "device/DeviceSettings.h"
#include "device/ZedDevice.h"
#include "export/AutoExport.h"
#include "export/OutputKinds.h"
#include "export/WorkbookExport.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lumo {

namespace {

// ".plan" of "a/b.PLAN", and of ".plan" itself.
std::string lowerExtension(const std::string& name) {
    const std::filesystem::path p(name);
    std::string ext = p.extension().empty() ? p.filename().string() : p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

COdoApp::COdoApp(SettingsStore& store, DialogRunner& dialogs, UserInterface& channel)
    : store_(store), dialogs_(dialogs), channel_(channel),
      exports_(
          [this](const std::string& manufacturer, const std::string& serial, RatingAnswer answer) {
              library_.askRating(manufacturer, serial, std::move(answer));
          },
          [this](const std::string& hash,
                 std::function<void(std::optional<std::vector<std::string>>)> answer) {
              library_.ask<std::vector<std::string>>(
                  [hash](RecordLibrary& library) {
                      return RecordVersions(library).editNotes(hash);
                  },
                  [answer = std::move(answer)](std::optional<std::vector<std::string>> notes,
                                               const std::string&) { answer(std::move(notes)); });
          }),
      doc_(*this) {
    device_.SetChannel(channel_);
    versionQuery = [this](std::string& line) { return device_.zed().GetVersion(line); };
    returnToPanel = [this] { return device_.zed().ReturnToPanel(); };
    // The window's device failure boxes name the port and what to check.
    device_.SetPortAdvice(true);
    // The caption names the device that answered last.
    device_.zed().statusChanged = [this](const DeviceStatus& status) {
        if (frame_)
            frame_->setConnectedModel(status.answered ? connectedModelName(status.modelType)
                                                      : std::string());
    };
}

COdoApp::~COdoApp() {
    frame_.reset();
}

bool COdoApp::InitInstance(const std::vector<std::string>& args) {
    // A relative name on the command line means the folder we were started from, not the
    // record folder that the settings are about to make current.
    std::string file;
    if (!args.empty() && !args[0].empty()) {
        std::error_code ec;
        const auto full = std::filesystem::absolute(args[0], ec);
        file = ec ? args[0] : full.string();
    }

    settings.read(store_, programFolder());
    version = kProgramVersion;
    recentFiles.Read(store_);
    frame_ = std::make_unique<CMainFrame>(*this);
    if (auto* qtUi = dynamic_cast<QtUserInterface*>(&channel_)) {
        qtUi->setMainWindow(frame_.get());
        qtUi->setInstallDir(settings.installDir);
    }

    appInfo.load(store_);
    workFolder = appInfo.filePath;
    applyDeviceSettings();
    // The library's answers reach the window: its status texts, and the commands they enable.
    library_.status = [this](const std::string& text) {
        if (frame_) frame_->ShowStatus(text);
    };
    library_.changed = [this] {
        if (frame_) frame_->updateCommandUI();
    };
    library_.waitingNote = [this](const std::string& text) {
        if (frame_) frame_->setLibraryNote(text);
    };
    library_.setUrl(appInfo.libraryUrl, std::chrono::seconds(appInfo.libraryTimeout));
    // The shown CT's rating comes from the record library, as lumo-cli reads it.
    // What the edits of the shown record changed, from the versions the library keeps.
    doc_.askEditNotes = [this](const std::string& path,
                               std::function<void(std::vector<std::string>)> answer) {
        library_.ask<std::vector<std::string>>(
            [path](RecordLibrary& library) {
                return RecordVersions(library).editNotesOfFile(path);
            },
            [answer = std::move(answer)](std::optional<std::vector<std::string>> notes,
                                         const std::string&) {
                // A library that cannot say shows no edits; the record is shown all the same.
                answer(notes.value_or(std::vector<std::string>{}));
            });
    };
    doc_.askRating = [this](const std::string& manufacturer, const std::string& serial,
                            RatingAnswer answer) {
        library_.askRating(manufacturer, serial, std::move(answer));
    };
    doc_.ratingAnswered = [this] {
        if (frame_ && doc_.ratingFailed()) frame_->ShowStatus(doc_.ratingMessage());
        UpdateAllViews();
    };
    library_.sendWaiting(appInfo.recordSettings());
    // Landscape printing when the settings ask for it; otherwise the printer's own default.
    if (appInfo.orientation == 0) printer_.setOrientation(1);

    // Saves, and opens into the document, hand the record to the automatic export and to the
    // record library.
    // The document's own saves tell the library what their edits changed.
    doc_.autoExport = [this](luTest& record) { exportAfterSave(record, doc_.changesBeingSaved()); };

    FileOpener opener;
    if (!file.empty()) {
        const auto it = fileOpeners_.find(lowerExtension(file));
        if (it != fileOpeners_.end()) opener = it->second;
    }
    if (!file.empty() && !opener) {
        if (!OpenDocumentFile(file)) {
            channel_.ShowMessage(unableToOpenMessage(file));
            return false;
        }
    } else {
        doc_.OnNewDocument();
    }
    // Without a window manager nothing maximises the window: it starts at the screen's size.
    if (QScreen* screen = frame_->screen()) frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    frame_->view()->setFocus();
    frame_->offerToFillLibrary();
    if (opener) return opener(file);
    return true;
}

void COdoApp::addFileOpener(const std::string& extension, FileOpener open) {
    fileOpeners_[lowerExtension(extension)] = std::move(open);
}

void COdoApp::removeFileOpener(const std::string& extension) {
    fileOpeners_.erase(lowerExtension(extension));
}

COdoApp::FileOpener COdoApp::fileOpenerFor(const std::string& path) const {
    const auto it = fileOpeners_.find(lowerExtension(path));
    return it == fileOpeners_.end() ? FileOpener{} : it->second;
}

void COdoApp::ExitInstance() {
    settings.write(store_);
    recentFiles.Write(store_);
}

void COdoApp::applyDeviceSettings() {
    // The trace folder is the device layer's own choice; the stored settings do not name it.
    DeviceSettings d = deviceSettingsOf(appInfo);
    d.traceFolder = device_.settings().traceFolder;
    device_.Apply(d);
}

AutoExportSettings COdoApp::autoExportSettings(UserInterface* channel) const {
    AutoExportSettings s;
    s.outputs = settings.autoExport;
    s.installDir = settings.installDir;
    // The window's messages, or the holder a download gives for each record.
    s.channel = channel ? channel : &channel_;
    s.writeWorkbookReport = [dir = settings.installDir](const luTest& r, const std::string& p,
                                                        UserInterface& channel,
                                                        const std::vector<DrawnPicture>& drawn) {
        return ExportWorkbookReport(r, p, dir, channel, drawn);
    };
    return s;
}

void COdoApp::exportAssessed(luTest& record, bool forced, bool holdMessages, ExportDone done) {
    holdExport(record, forced, holdMessages, std::move(done), {}, true);
}

void COdoApp::holdExport(luTest& record, bool forced, bool holdMessages, ExportDone done,
                         const std::function<void()>& queueFirst, bool shownNotesHold) {
    auto run = [this, forced, holdMessages,
                done = std::move(done)](luTest& r, const std::optional<RatedReading>& reading,
                                        const std::vector<std::string>& editNotes) {
        HeldMessages held(channel_);
        AutoExportSettings s = autoExportSettings(holdMessages ? &held : nullptr);
        s.assessRecord = [reading](const luTest&) { return reading; };
        s.editNotesOf = [editNotes](const luTest&) { return editNotes; };
        const AutoExportResult result = AutoExport(r, forced, s);
        if (done) done(result, held.take());
    };
    const bool carriesAssessment = withWhatTheyNeed(settings.autoExport).has(OutputKind::Xml);
    if (!carriesAssessment || !library_.location()) {
        if (queueFirst) queueFirst();
        run(record, std::nullopt, {});
        return;
    }
    const bool shown = &record == &doc_.records[0];
    std::optional<std::optional<RatedReading>> known;
    if (trimmedText(record.serialnumber).empty())
        known.emplace();
    else if (shown && doc_.ratingKnown())
        known = doc_.assessment() && doc_.accuracy()
                    ? std::optional<RatedReading>({*doc_.assessment(), *doc_.accuracy()})
                    : std::optional<RatedReading>();
    if (known && shown && shownNotesHold && doc_.editNotesKnown()) {
        if (queueFirst) queueFirst();
        run(record, *known, doc_.editNotes());
        return;
    }
    exports_.add(record, std::move(run), known, queueFirst);
}

AutoExportCallback COdoApp::autoExportAfterSave() {
    // The record library takes the record too; it never holds up the save.
    return [this](luTest& record) { exportAfterSave(record); };
}

void COdoApp::exportAfterSave(luTest& record, const std::vector<std::string>& changes,
                              std::function<void(std::vector<HeldMessages::Message>)> held) {
    ExportDone done;
    if (held)
        done = [held = std::move(held)](const AutoExportResult&,
                                        std::vector<HeldMessages::Message> messages) {
            held(std::move(messages));
        };
    const bool holdMessages = static_cast<bool>(done);
    // The add after the export's rating question (the library answers in order, and the add
    // may wait long on a server that does not answer) and before its edits question, which
    // is to see the version the add makes.
    holdExport(record, false, holdMessages, std::move(done), [&] {
        library_.add(record.filePath, record.settings(),
                     changes.empty() ? EditChanges{} : editChangesOf(record.filePath, changes));
    });
}

ReportSettings COdoApp::reportSettings() const {
    ReportSettings r;
    r.record1Colour = {appInfo.record1Colour.r, appInfo.record1Colour.g, appInfo.record1Colour.b};
    r.record2Colour = {appInfo.record2Colour.r, appInfo.record2Colour.g, appInfo.record2Colour.b};
    r.versionText = version.empty() ? kProgramVersion : version;
    r.logoFile = appInfo.logoFile;
    return r;
}

bool COdoApp::OpenDocumentFile(const std::string& path) {
    // A changed record is asked about before it gives way; staying opens nothing.
    if (!doc_.SaveModified()) return false;
    const bool ok = doc_.OnOpenDocument(path);
    if (ok) {
        doc_.SetPathName(path);
        doc_.SetModifiedFlag(false);
    }
    UpdateAllViews();
    if (frame_) frame_->updateCommandUI();
    return ok;
}

void COdoApp::OnFileNew() {
    doc_.OnNewDocument();
    if (frame_) frame_->updateCommandUI();
}

void COdoApp::OnOpenRecentFile(int index) {
    const auto& files = recentFiles.files();
    if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return;
    const std::string path = files[static_cast<std::size_t>(index)];
    // Staying with a changed record is no failure of the file: it keeps its place.
    if (!doc_.SaveModified()) return;
    if (!OpenDocumentFile(path)) {
        recentFiles.Remove(index);
        if (frame_) frame_->ShowMenu(kMenuMain);
        channel_.ShowMessage(unableToOpenMessage(path));
    }
}

void COdoApp::OnAppAbout() {
    CAboutDlg dlg(version, versionQuery, frame_.get());
    dialogs_.run(dlg);
}

void COdoApp::ShowMenu(int menuId) {
    if (frame_) frame_->ShowMenu(menuId);
}

void COdoApp::UpdateAllViews() {
    if (!frame_) return;
    frame_->view()->requestRedraw();
    // Whatever changed the views may have changed the file shown or its saved state; a
    // record that is shown but was never written says so (updateCaption).
    frame_->updateCaption();
}

void COdoApp::AddToRecentFileList(const std::string& path) {
    recentFiles.Add(path);
    if (frame_) frame_->refreshRecentFiles();
}

std::optional<std::string> COdoApp::AskSaveFileName(const SaveFileRequest& request) {
    if (saveFileDialog) return saveFileDialog(request);
    QFileDialog dialog(frame_.get(), QStringLiteral("Save As"),
                       QString::fromStdString(request.initialFolder),
                       QString::fromStdString(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension).mid(1));
    // The caller asks about an existing file itself (or, for Save As, not at all).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace lumo
