#include "app/CMainFrame.h"

#include "app/CAppSetup.h"
#include "app/COdoApp.h"
#include "app/COdoView.h"
#include "app/CommandIds.h"
#include "app/CommandRegistry.h"
#include "app/CtHistoryDlg.h"
#include "app/CtRatingDlg.h"
#include "app/DialogRunner.h"
#include "app/ExportSelected.h"
#include "app/ExportTests.h"
#include "app/FileNameText.h"
#include "app/HistoryFlag.h"
#include "app/JobReportCommand.h"
#include "app/KeyLockState.h"
#include "app/LibraryAddDlg.h"
#include "app/LibraryWait.h"
#include "app/MenuResources.h"
#include "app/PrintJob.h"
#include "app/ReportScrollArea.h"
#include "app/SharedRoutines.h"
#include "app/SisterFlag.h"
#include "app/StatusText.h"
#include "app/WindowCaption.h"
#include "app/ZedOpenFileDlg.h"
#include "app/ui/QtUserInterface.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "library/DueTests.h"
#include "library/RecordLibrary.h"
#include "library/WaitingRecords.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

namespace lumo {
namespace {

constexpr const char* kIdProperty = "lumoCommand";

// An action without the property reads as 0, which updateCommandUI takes to mean "no command"; a
// real command therefore cannot have the id 0.
int commandOf(const QAction* a) {
    const QVariant v = a->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// Goes down into submenus and appends each match, since the same command may stand in more than
// one place.
void collectActions(const QList<QAction*>& actions, int id, std::vector<QAction*>& out) {
    for (QAction* a : actions) {
        if (commandOf(a) == id) out.push_back(a);
        if (a->menu()) collectActions(a->menu()->actions(), id, out);
    }
}

// A record the Open Test list offered may be gone since (a library record whose stick is
// unplugged, a file deleted meanwhile): say so and keep the record shown, where an open that
// fails would leave an empty window.
bool recordIsThere(const std::string& path, UserInterface& channel) {
    std::error_code ec;
    // A file that is there but cannot be read is the open's to report.
    if (std::filesystem::exists(path, ec) || ec) return true;
    const std::filesystem::path p(path);
    channel.ShowMessage(
        "The record " + fileNameToUtf8(p.filename().string()) +
        " is not there any more (its folder: " + fileNameToUtf8(p.parent_path().string()) + ")");
    return false;
}

} // namespace

CMainFrame::CMainFrame(COdoApp& app) : app_(app) {
    // The document's file and the connected device join the title as they come (updateCaption).
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    view_ = new COdoView(app_, this);
    viewArea_ = new ReportScrollArea(view_, this);
    viewArea_->pageShown = [this] { return app_.document().recordsLoaded != 0; };
    setCentralWidget(viewArea_);

    // Status bar: the message pane, the page in view, its zoom, then the CAP, NUM and SCRL
    // indicators.
    message_ = new QLabel(QStringLiteral("Ready"));
    message_->setMinimumWidth(200);
    statusBar()->addWidget(message_, 1);
    libraryPane_ = new QLabel;
    libraryPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    libraryPane_->setVisible(false);
    statusBar()->addPermanentWidget(libraryPane_);
    pagePane_ = new QLabel;
    pagePane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pagePane_->setVisible(false);
    statusBar()->addPermanentWidget(pagePane_);
    zoomPane_ = new QLabel;
    zoomPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    zoomPane_->setVisible(false);
    statusBar()->addPermanentWidget(zoomPane_);
    viewArea_->laidOut = [this] { updateZoomPane(); };
    view_->redrawRequested = [this] {
        // A record opened or closed: the page takes its zoomed size, or the empty window.
        viewArea_->relayout();
        updatePagePane();
    };
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(name));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        label->setEnabled(false);
        statusBar()->addPermanentWidget(label);
        indicators_.push_back(label);
    }
    // A pane is lit while its lock is on. Where the desktop cannot say, they stay dim.
    if (readKeyLocks()) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &CMainFrame::updateIndicators);
        timer->start(250);
        updateIndicators();
    }
    const std::pair<int, QKeySequence> keys[] = {
        {cmd::RecallTest, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {cmd::RetrieveTest, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {cmd::FileNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {cmd::FileSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {cmd::Print, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {cmd::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {cmd::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {cmd::FitPage, QKeySequence(Qt::CTRL | Qt::Key_0)}};
    for (const auto& [id, key] : keys) {
        auto* a = new QAction(this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setProperty(kIdProperty, id);
        connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
        addAction(a);
        accelerators_[id] = a;
    }
    // Ctrl++ needs Shift on many keyboards; Ctrl+= is the same key without it.
    accelerators_[cmd::ZoomIn]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});

    registerCommands();
    resize(1200, 850);
    ShowMenu(kMenuMain);
}

void CMainFrame::updateIndicators() {
    // Read anew on each tick. If a reading fails, the test of locks comes first and the panes go
    // dim without touching a missing value.
    const auto locks = readKeyLocks();
    for (std::size_t i = 0; i < indicators_.size() && i < 3; ++i)
        indicators_[i]->setEnabled(locks && (*locks)[i]);
}

void CMainFrame::ShowMenu(int menuId) {
    // An id other than the record menu's gives the main menu.
    menuId_ = menuId == kMenuRecord ? kMenuRecord : kMenuMain;
    // These pointers belong to the bar about to be replaced; left in the list, they would lead
    // refreshRecentFiles to deleted menus.
    recentMenus_.clear();
    auto* bar = new QMenuBar(this);
    addItems(bar, menuResource(menuId_));
    connect(bar, &QMenuBar::hovered, this, &CMainFrame::showPrompt);
    setMenuBar(bar); // deletes the previous bar
    bar->show();     // a bar put in while the window is up is not shown on its own
    updateCommandUI();
}

void CMainFrame::addItems(QWidget* menu, const std::vector<MenuItem>& items) {
    // The parent is either the bar or a popup, and the casts tell which. Separators and the recent
    // file place are acted on in a popup and passed over in the bar.
    auto* asMenu = qobject_cast<QMenu*>(menu);
    auto* asBar = qobject_cast<QMenuBar*>(menu);
    for (const MenuItem& it : items) {
        if (it.isSeparator()) {
            if (asMenu) asMenu->addSeparator();
        } else if (it.isPopup()) {
            QMenu* sub = asMenu ? asMenu->addMenu(QString::fromStdString(it.text))
                                : asBar->addMenu(QString::fromStdString(it.text));
            // The enabled states are worked out just before the popup opens, so they fit the
            // document as it is then.
            connect(sub, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUI);
            connect(sub, &QMenu::hovered, this, &CMainFrame::showPrompt);
            // Without this the last highlighted item's prompt would stay on the status bar after
            // the menu has gone.
            connect(sub, &QMenu::aboutToHide, this, [this] { statusBar()->clearMessage(); });
            addItems(sub, it.children);
        } else if (it.id == kRecentFilePlace) {
            if (asMenu) {
                recentMenus_.push_back(asMenu);
                addRecentFiles(asMenu);
            }
        } else {
            addCommand(menu, QString::fromStdString(it.text), it.id);
        }
    }
}

// The action is a child of its menu and is deleted with it. The prompt is stored as the status
// tip, where showPrompt looks for it.
QAction* CMainFrame::addCommand(QWidget* menu, const QString& text, int id) {
    auto* a = new QAction(text, menu);
    a->setProperty(kIdProperty, id);
    const std::string prompt = app_.commands().prompt(id);
    if (!prompt.empty()) a->setStatusTip(QString::fromStdString(prompt));
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    menu->addAction(a);
    return a;
}

void CMainFrame::addRecentFiles(QMenu* menu) {
    // The recent files stand between the separators around the "Recent File" place.
    const auto& files = app_.recentFiles.files();
    QAction* before = nullptr;
    for (QAction* a : menu->actions())
        if (commandOf(a) == cmd::Exit) before = a;
    // The separator above Exit stays the last thing before it.
    QAction* anchor = nullptr;
    if (before) {
        const auto all = menu->actions();
        const int at = static_cast<int>(all.indexOf(before));
        anchor = at > 0 ? all[at - 1] : before;
    }
    auto insert = [&](QAction* a) {
        if (anchor)
            menu->insertAction(anchor, a);
        else
            menu->addAction(a);
    };
    if (files.empty()) {
        auto* a = new QAction(QStringLiteral("Recent File"), menu);
        a->setProperty("lumoRecent", true);
        a->setEnabled(false);
        insert(a);
        return;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int id = cmd::RecentFile1 + static_cast<int>(i);
        // Long paths keep their start and the file name, as much as fits a menu's width.
        const QString path =
            menu->fontMetrics().elidedText(fileNameText(files[i]), Qt::ElideMiddle, 420);
        const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(path);
        auto* a = new QAction(text, menu);
        a->setProperty(kIdProperty, id);
        a->setProperty("lumoRecent", true);
        a->setStatusTip(QString::fromStdString(app_.commands().prompt(id)));
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        insert(a);
    }
}

void CMainFrame::showPrompt(QAction* action) {
    // The prompt covers "Ready" while its item is highlighted (the status bar's temporary
    // message); items without a prompt of their own leave "Ready".
    if (action && !action->statusTip().isEmpty())
        statusBar()->showMessage(action->statusTip());
    else
        statusBar()->clearMessage();
}

void CMainFrame::refreshRecentFiles() {
    for (QMenu* menu : recentMenus_) {
        // actions() returns the list by value, so taking items out does not disturb the loop. The
        // mark also finds the grey placeholder.
        for (QAction* a : menu->actions()) {
            if (a->property("lumoRecent").toBool()) {
                menu->removeAction(a);
                // Deletion waits for the event loop, so an action whose own trigger led to this
                // refresh can finish first.
                a->deleteLater();
            }
        }
        addRecentFiles(menu);
    }
}

bool CMainFrame::isCommandEnabled(int id) const {
    return app_.commands().isEnabled(id);
}

// Gathers the menu items and the shortcut actions first and then sets them in one pass.
// Separators, popup titles and the recent file placeholder have no id and are left out.
void CMainFrame::updateCommandUI() {
    std::vector<QAction*> all;
    if (menuBar()) {
        std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* a : actions) {
                if (commandOf(a)) all.push_back(a);
                if (a->menu()) walk(a->menu()->actions());
            }
        };
        walk(menuBar()->actions());
    }
    // The shortcut actions are not in the menu bar, so the walk does not meet them. A disabled one
    // no longer answers its keys.
    for (auto& [id, a] : accelerators_)
        all.push_back(a);
    for (QAction* a : all)
        a->setEnabled(isCommandEnabled(commandOf(a)));
}

// The actions come from the present menu bar, so the pointers must not be kept past the next
// ShowMenu.
std::vector<QAction*> CMainFrame::menuActions(int id) const {
    std::vector<QAction*> out;
    if (menuBar()) collectActions(menuBar()->actions(), id, out);
    return out;
}

QAction* CMainFrame::accelerator(int id) const {
    const auto it = accelerators_.find(id);
    // A command without a shortcut gives nullptr.
    return it == accelerators_.end() ? nullptr : it->second;
}

// Menu items, shortcuts and recent files all come through here, so the status text is reset in one
// place.
void CMainFrame::OnCommand(int id) {
    // The last job's message gives way to "Ready"; the command may leave its own.
    message_->setText(QStringLiteral("Ready"));
    app_.commands().run(id);
}

void CMainFrame::ShowStatus(const std::string& text) {
    message_->setText(text.empty() ? QStringLiteral("Ready") : QString::fromStdString(text));
}

// The note is a suffix of the title, remembered in a property so that the next call can cut off
// exactly that text. With the title "LUMO - A" and the old note " - A", four characters go, "LUMO"
// remains, and the new note is added.
void CMainFrame::setCaptionNote(const std::string& note) {
    const QString old = property(kCaptionNoteProperty).toString();
    const QString next = QString::fromStdString(note);
    if (old == next) return;
    QString base = windowTitle();
    // If the title has been set anew without the note since, endsWith fails and nothing is cut
    // from it.
    if (!old.isEmpty() && base.endsWith(old)) base.chop(old.size());
    setProperty(kCaptionNoteProperty, next);
    setWindowTitle(base + next);
}

void CMainFrame::updateCaption() {
    const COdoDoc& doc = app_.document();
    // Without records the caption gets no file name, even if the document still has a path.
    const std::string file = doc.recordsLoaded ? doc.GetPathName() : std::string();
    setWindowTitle(QString::fromStdString(WindowCaption(
        file, doc.IsModified(), connectedModel_, doc.recordsLoaded && doc.isUnsavedRecord())));
}

void CMainFrame::setConnectedModel(const std::string& model) {
    connectedModel_ = model;
    updateCaption();
}

void CMainFrame::setLibraryNote(const std::string& text) {
    const QString note = QString::fromStdString(text);
    libraryPane_->setText(note);
    libraryPane_->setToolTip(note); // whole, where a narrow window cuts the pane
    libraryPane_->setVisible(!text.empty());
}

void CMainFrame::updatePagePane() {
    const COdoDoc& doc = app_.document();
    const std::string text = doc.recordsLoaded ? pageStatusText(doc, doc.currentPage) : "";
    pagePane_->setText(QString::fromStdString(text));
    // The pane disappears when there is no text, so an empty frame does not stand in the status
    // bar.
    pagePane_->setVisible(!text.empty());
}

void CMainFrame::updateZoomPane() {
    const bool shown = app_.document().recordsLoaded != 0;
    if (shown)
        zoomPane_->setText(
            QString::fromStdString(zoomStatusText(viewArea_->zoom(), viewArea_->area())));
    zoomPane_->setVisible(shown);
}

void CMainFrame::registerCommands() {
    CommandRegistry& r = app_.commands();
    auto shown = [this] { return app_.document().recordsLoaded != 0; };
    r.add(cmd::RecallTest, [this] { OnRecallTest(); });
    r.add(cmd::OverlayTest, [this] { OnOverlayTest(); });
    r.add(cmd::FileNew, [this] { app_.OnFileNew(); });
    r.add(
        cmd::SaveTest, [this] { OnSaveTest(); }, shown);
    r.add(
        cmd::FileSave, [this] { OnSaveTest(); }, shown);
    r.add(
        cmd::SaveAs, [this] { OnSaveAs(); }, shown);
    r.add(cmd::FileManipulation, [this] { app_.dialogs().openFolder(app_.appInfo.filePath); });
    // The rating belongs to the single record shown; an overlay has no assessment.
    r.add(
        cmd::CtRating,
        [this] {
            runCtRatingCommand(
                app_.document(), app_.library(), app_.dialogs(), this,
                [this](const std::string& text) { ShowStatus(text); }, ratingAsked_);
        },
        [this] {
            return app_.document().recordsLoaded != 0 && app_.document().overlayCount() == 0;
        });
    // A CT's history, and its sister units, need a record of it in the library. The library
    // answers on its own thread; the dialog opens when the history is in, if the record is
    // still shown.
    r.add(
        cmd::CtHistory, [this] { OnCtHistory(); },
        [this] {
            const COdoDoc& doc = app_.document();
            return doc.recordsLoaded != 0 && doc.overlayCount() == 0 &&
                   app_.library().hasHistory(doc.records[0]);
        });
    for (const int id : {cmd::ExportText, cmd::ExportExcel}) {
        r.add(id, [this, id] {
            ExportTestsContext context{app_.store(), app_.dialogs(), app_.workFolder};
            const ExportTestsResult result =
                ExportTests(id == cmd::ExportText ? ExportKind::Text : ExportKind::Spreadsheet,
                            context, app_.appInfo, this);
            app_.workFolder = context.folder;
            // The status bar names what was written, and where.
            ShowStatus(exportTestsStatusText(result));
        });
    }
    r.add(cmd::ExportSelected, [this] {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        ExportSelectedContext context{
            app_.store(), app_.dialogs(), librarySearch(), app_.autoExportSettings(),
            cores,        cores,          chosenRatings(), chosenEdits()};
        ExportSelected(context, app_.appInfo, this);
    });
    r.add(cmd::JobReport, [this] {
        const AutoExportSettings settings = app_.autoExportSettings();
        JobReportContext context{
            app_.store(),
            app_.dialogs(),
            librarySearch(),
            [this] { return askJobReportTitle(this); },
            [this](const std::string& suggested) { return askJobReportPdf(this, suggested); },
            settings.installDir,
            chosenRatings(),
            [this](const std::vector<std::string>& files, const RecordSettings& recordSettings,
                   const std::function<bool()>& aborted, std::string& error) {
                return jobHistoryFlags(files, recordSettings, aborted, error);
            },
            [this](const std::vector<std::string>& files, const RecordSettings& recordSettings,
                   const std::function<bool()>& aborted, std::string& error) {
                return jobLibraryFlags(
                    [files, recordSettings](RecordLibrary& library) {
                        return sisterFlags(library, files, recordSettings);
                    },
                    aborted, error);
            },
            chosenEdits()};
        RunJobReport(context, app_.appInfo, this);
    });
    r.add(cmd::Export, [this] { view_->OnExport(); });
    r.add(
        cmd::ZoomIn, [this] { viewArea_->zoomIn(); }, shown);
    r.add(
        cmd::ZoomOut, [this] { viewArea_->zoomOut(); }, shown);
    r.add(
        cmd::FitPage, [this] { viewArea_->setZoom({PageZoom::Mode::FitPage}); }, shown);
    r.add(
        cmd::FitWidth, [this] { viewArea_->setZoom({PageZoom::Mode::FitWidth}); }, shown);
    for (const int id : {cmd::Print, cmd::PrintDirect}) {
        r.add(id, [this, id] {
            OnFilePrint(app_.document(), app_.reportSettings(), app_.printerSettings(),
                        id == cmd::Print, app_.document().currentPage, app_.dialogs(), this);
        });
    }
    r.add(cmd::PrintPreview, [this] {
        OnFilePrintPreview(app_.document(), app_.reportSettings(), app_.printerSettings(),
                           app_.dialogs(), this);
    });
    r.add(cmd::PrintSetup,
          [this] { OnFilePrintSetup(app_.printerSettings(), app_.dialogs(), this); });
    // The device goes back to its own front panel; only the link's own messages can show.
    r.add(cmd::ReturnToPanel, [this] { app_.returnToPanel(); });
    r.add(cmd::AppSetup, [this] { OnAppSetup(); });
    r.add(cmd::AddFolderToLibrary, [this] { OnAddFolderToLibrary(); });
    r.add(cmd::About, [this] { app_.OnAppAbout(); });
    r.add(cmd::Exit, [this] { close(); });
    for (int n = 0; n < app_.recentFiles.size(); ++n) {
        r.add(
            cmd::RecentFile1 + n, [this, n] { app_.OnOpenRecentFile(n); },
            [this, n] { return static_cast<std::size_t>(n) < app_.recentFiles.files().size(); });
    }
}

void CMainFrame::OnAppSetup() {
    CAppSetup dlg(app_.appInfo, app_.settings, app_.store(), app_.device(), this);
    dlg.setPrinterOrientation = [this](int landscape) {
        app_.printerSettings().setOrientation(landscape);
    };
    if (!app_.dialogs().run(dlg)) return;
    app_.workFolder = app_.appInfo.filePath;
    app_.library().setUrl(app_.appInfo.libraryUrl,
                          std::chrono::seconds(app_.appInfo.libraryTimeout));
    app_.library().sendWaiting(app_.appInfo.recordSettings());
    offerToFillLibrary();
    // The logo and the colours of the report come from the settings just changed.
    app_.UpdateAllViews();
}

void CMainFrame::OnAddFolderToLibrary() {
    const auto folder = app_.channel().BrowseForFolder("Add Folder to Library", app_.workFolder);
    if (!folder) return;
    LibraryAddDlg dlg(app_.library(), *folder, app_.appInfo.recordSettings(), this);
    app_.dialogs().run(dlg);
    // The counts stay in the status bar after the dialog.
    if (dlg.finished()) ShowStatus(dlg.statusText());
    updateCommandUI();
}

void CMainFrame::offerToFillLibrary() {
    // A team server starts empty: its first user is offered, once, to bring a folder in.
    const std::string url = app_.appInfo.libraryUrl;
    if (url.empty() || app_.store().getString(CAppInfo::kSection, kFillOfferedKey) == url) return;
    app_.library().ask<bool>(
        [](RecordLibrary& library) { return library.holdsRecords(); },
        [this, url](std::optional<bool> holds, const std::string&) {
            // Not reachable now: asked at the next start. Another setting by now: not this one.
            if (!holds || app_.appInfo.libraryUrl != url) return;
            app_.store().writeString(CAppInfo::kSection, kFillOfferedKey, url);
            if (*holds) return;
            if (app_.channel().AskYesNo(kApplicationTitle,
                                        "The team library " + app_.library().name() +
                                            " holds no records yet. Add a folder of "
                                            "records to it now?") == Answer::Yes)
                OnAddFolderToLibrary();
        });
}

std::map<std::string, std::string>
CMainFrame::jobHistoryFlags(const std::vector<std::string>& files, const RecordSettings& settings,
                            const std::function<bool()>& aborted, std::string& error) {
    return jobLibraryFlags(
        [files, settings](RecordLibrary& library) {
            return historyFlags(library, files, settings);
        },
        aborted, error);
}

std::map<std::string, std::string>
CMainFrame::jobLibraryFlags(std::function<std::map<std::string, std::string>(RecordLibrary&)> read,
                            const std::function<bool()>& aborted, std::string& error) {
    using Flags = std::map<std::string, std::string>;
    return waitForLibrary<Flags>(
        app_.library(),
        [&](auto answer) {
            app_.library().ask<Flags>(
                [read = std::move(read)](RecordLibrary& library) {
                    return std::optional<Flags>(read(library));
                },
                std::move(answer));
        },
        aborted, error);
}

RatingsQuestion CMainFrame::chosenRatings() {
    return [this](const std::vector<std::string>& files, const RecordSettings& settings,
                  const std::function<bool()>& aborted, std::string& error) {
        return waitForRatings(app_.library(), files, settings, aborted, error);
    };
}

EditsOfFilesQuestion CMainFrame::chosenEdits() {
    return
        [this](const std::vector<std::string>& files, const std::function<bool()>& aborted,
               std::string& error) { return waitForEdits(app_.library(), files, aborted, error); };
}

ZedOpenFileDlg::LibrarySearch CMainFrame::librarySearch() {
    return [this](const FindFilter& filter, ZedOpenFileDlg::LibraryAnswer answer) {
        app_.library().ask<std::vector<FoundRecord>>(
            [filter](RecordLibrary& library) { return library.find(filter); }, std::move(answer));
    };
}

std::function<void(std::function<void(std::optional<DueList>, const std::string& error)>)>
CMainFrame::dueSearch() {
    return [this](ZedOpenFileDlg::DueAnswer answer) {
        // Today as the window opened the list; the last records' files are read on the
        // library's thread too.
        app_.library().ask<DueList>(
            [settings = app_.appInfo.recordSettings(),
             today = localToday()](RecordLibrary& library) {
                return DueTests(library).list({today, {}}, settings);
            },
            std::move(answer));
    };
}

void CMainFrame::OnCtHistory() {
    auto request = ctHistoryRequest(app_.document());
    if (!request || historyAsked_) return;
    historyAsked_ = true;
    ShowStatus("Reading the CT history from the record library...");
    app_.library().ask<CtHistoryAnswer>(
        [manufacturer = request->manufacturer,
         serial = request->serial](RecordLibrary& library) -> std::optional<CtHistoryAnswer> {
            std::string error; // the library's own, which the answer gives
            return readCtHistoryAnswer(library, manufacturer, serial, error);
        },
        [this, request = *request](std::optional<CtHistoryAnswer> history,
                                   const std::string& error) {
            historyAsked_ = false;
            ShowStatus({});
            // The window may show another CT by now: its history is not what was asked for.
            const COdoDoc& doc = app_.document();
            if (!doc.recordsLoaded || doc.overlayCount() != 0 ||
                trimmedText(codePageToUtf8(doc.records[0].manufacturer)) != request.manufacturer ||
                trimmedText(codePageToUtf8(doc.records[0].serialnumber)) != request.serial)
                return;
            if (!history) {
                app_.channel().ShowWarning(error);
                return;
            }
            showCtHistory(request, std::move(*history), app_.dialogs(), app_.printerSettings(),
                          this);
        });
}

std::string CMainFrame::listedFolder() const {
    return browsedFolder_.empty() ? app_.workFolder : browsedFolder_;
}

void CMainFrame::keepListedFolder(const ZedOpenFileDlg& dlg) {
    // The folder browsed is listed again next time, OK or not; it becomes the folder the
    // downloads and runs work in only when the dialog made it the record folder.
    browsedFolder_ = dlg.folder() == app_.workFolder ? std::string() : dlg.folder();
    if (dlg.recordFolderChosen()) {
        app_.workFolder = dlg.folder();
        browsedFolder_.clear();
    }
}

void CMainFrame::OnRecallTest() {
    ZedOpenFileDlg dlg(app_.store(), app_.appInfo, this);
    dlg.searchLibrary = librarySearch();
    dlg.searchDue = dueSearch();
    dlg.setFolder(listedFolder());
    const bool ok = app_.dialogs().run(dlg);
    keepListedFolder(dlg);
    if (!ok) return;
    const std::string path = dlg.pathOf(dlg.result());
    if (!recordIsThere(path, app_.channel())) return;
    app_.OpenDocumentFile(path);
}

void CMainFrame::OnOverlayTest() {
    ZedOpenFileDlg dlg(app_.store(), app_.appInfo, this);
    dlg.searchLibrary = librarySearch();
    dlg.setMultipleMode(true);
    dlg.setTitle("Select Two Tests to overlay by holding down control key");
    dlg.setFolder(listedFolder());
    const bool ok = app_.dialogs().run(dlg);
    keepListedFolder(dlg);
    if (!ok) return;
    if (dlg.selectedNames().size() != 2) {
        app_.channel().ShowMessage("Select only 2 files to overlay");
        return;
    }
    const std::string first = dlg.pathOf(dlg.selectedNames()[0]);
    const std::string second = dlg.pathOf(dlg.selectedNames()[1]);
    if (!recordIsThere(first, app_.channel()) || !recordIsThere(second, app_.channel())) return;
    app_.overlay = {true, 2, {first, second}};
    app_.OpenDocumentFile(app_.overlay.files[0]);
    app_.overlay.on = false;
}

void CMainFrame::OnSaveTest() {
    COdoDoc& doc = app_.document();
    // The menu item is disabled in this case, but a direct call would not pass that test.
    if (!doc.recordsLoaded) return;
    const std::string path = doc.GetPathName();
    // Only Failed brings the message; other outcomes return quietly.
    if (doc.Save(path) == COdoDoc::SaveOutcome::Failed) reportSaveFailure(path);
}

void CMainFrame::OnSaveAs() {
    COdoDoc& doc = app_.document();
    if (!doc.recordsLoaded) return;
    const auto chosen =
        app_.AskSaveFileName({".tst-lumo", "Test (*.tst-lumo)", app_.appInfo.filePath});
    // No name chosen ends the command with the document as it was.
    if (!chosen) return;
    if (doc.Save(*chosen) == COdoDoc::SaveOutcome::Failed) reportSaveFailure(*chosen);
}

void CMainFrame::reportSaveFailure(const std::string& path) {
    app_.channel().ShowMessage(app_.document().saveFailureText(path));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A changed record is asked about first: Cancel, or a save that failed, keeps the window.
    if (!app_.document().SaveModified()) {
        event->ignore();
        return;
    }
    app_.document().OnCloseDocument();
    // Exports still waiting for the library's answer run now, those unanswered without the
    // assessment: none is lost with the window.
    app_.heldExports().finish();
    // Records a team library did not take are on disk for the next start: the user is told
    // once, as the window goes. The last save may still be on its way.
    app_.library().feeder().waitIdle(std::chrono::seconds(1));
    if (const std::size_t waiting = app_.library().waitingCount())
        app_.channel().ShowMessage(waitingRecordsText(waiting));
    event->accept();
}

} // namespace lumo
