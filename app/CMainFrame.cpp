#include "CMainFrame.h"

#include "CFormat.h"
#include "COdoApp.h"
#include "COdoView.h"
#include "CommandIds.h"
#include "CAppSetup.h"
#include "CTestDlg.h"
#include "ExportTests.h"
#include "KeyLockState.h"
#include "MenuResources.h"
#include "PrintJob.h"
#include "SharedRoutines.h"
#include "UserInterface.h"
#include "ZedDevice.h"
#include "ZedOpenFileDlg.h"
#include "dlgPlanDir.h"
#include "luTestPlan.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <set>

namespace lumo {
namespace {

constexpr const char* kIdProperty = "lumoCommand";

// Commands whose dialogs come with later work: shown in their menus, never enabled yet.
const std::set<int>& pendingCommands() {
    static const std::set<int> ids{cmd::CreatePlan, cmd::ModifyPlan, cmd::RunTest,
                                   cmd::OverrideData};
    return ids;
}

int commandOf(const QAction* a) {
    const QVariant v = a->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

void collectActions(const QList<QAction*>& actions, int id, std::vector<QAction*>& out) {
    for (QAction* a : actions) {
        if (commandOf(a) == id) out.push_back(a);
        if (a->menu()) collectActions(a->menu()->actions(), id, out);
    }
}

} // namespace

CMainFrame::CMainFrame(COdoApp& app) : app_(app) {
    // The caption is the application's title alone, never the document's name; the device's
    // version query appends the connected model.
    setWindowTitle(QStringLiteral("LUMO"));
    view_ = new COdoView(app_, this);
    setCentralWidget(view_);

    // Status bar: the message pane, then the CAP, NUM and SCRL indicators.
    message_ = new QLabel(QStringLiteral("Ready"));
    message_->setMinimumWidth(200);
    statusBar()->addWidget(message_, 1);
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
        {cmd::Print, QKeySequence(Qt::CTRL | Qt::Key_P)}};
    for (const auto& [id, key] : keys) {
        auto* a = new QAction(this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setProperty(kIdProperty, id);
        connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
        addAction(a);
        accelerators_[id] = a;
    }

    runOpenDialog = [](ZedOpenFileDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
    runSetupDialog = [](CAppSetup& dlg) { return dlg.exec() == QDialog::Accepted; };
    runDirectoryDialog = [](CTestDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
    runPlanDirDialog = [](dlgPlanDir& dlg) { return dlg.exec() == QDialog::Accepted; };
    choosePlanFile = [this](const std::string& folder) -> std::optional<std::string> {
        // The Qt file dialog leaves the process's current folder as it was.
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString::fromStdString(folder), QStringLiteral("Test Plan (*.plan)"));
        if (file.isEmpty()) return std::nullopt;
        return file.toStdString();
    };
    resize(1200, 850);
    ShowMenu(kMenuMain);
}

void CMainFrame::updateIndicators() {
    const auto locks = readKeyLocks();
    for (std::size_t i = 0; i < indicators_.size() && i < 3; ++i)
        indicators_[i]->setEnabled(locks && (*locks)[i]);
}

void CMainFrame::ShowMenu(int menuId) {
    menuId_ = menuId == kMenuRecord ? kMenuRecord : kMenuMain;
    recentMenus_.clear();
    auto* bar = new QMenuBar(this);
    addItems(bar, menuResource(menuId_));
    connect(bar, &QMenuBar::hovered, this, &CMainFrame::showPrompt);
    setMenuBar(bar); // deletes the previous bar
    bar->show();     // a bar put in while the window is up is not shown on its own
    updateCommandUI();
}

void CMainFrame::addItems(QWidget* menu, const std::vector<MenuItem>& items) {
    auto* asMenu = qobject_cast<QMenu*>(menu);
    auto* asBar = qobject_cast<QMenuBar*>(menu);
    for (const MenuItem& it : items) {
        if (it.isSeparator()) {
            if (asMenu) asMenu->addSeparator();
        } else if (it.isPopup()) {
            QMenu* sub = asMenu ? asMenu->addMenu(QString::fromStdString(it.text))
                                : asBar->addMenu(QString::fromStdString(it.text));
            connect(sub, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUI);
            connect(sub, &QMenu::hovered, this, &CMainFrame::showPrompt);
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

QAction* CMainFrame::addCommand(QWidget* menu, const QString& text, int id) {
    auto* a = new QAction(text, menu);
    a->setProperty(kIdProperty, id);
    const std::string prompt = commandPrompt(id);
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
            menu->fontMetrics().elidedText(QString::fromStdString(files[i]), Qt::ElideMiddle, 420);
        const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(path);
        auto* a = new QAction(text, menu);
        a->setProperty(kIdProperty, id);
        a->setProperty("lumoRecent", true);
        a->setStatusTip(QString::fromStdString(commandPrompt(id)));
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
        for (QAction* a : menu->actions()) {
            if (a->property("lumoRecent").toBool()) {
                menu->removeAction(a);
                a->deleteLater();
            }
        }
        addRecentFiles(menu);
    }
}

bool CMainFrame::isCommandEnabled(int id) const {
    if (pendingCommands().count(id)) return false;
    switch (id) {
    case cmd::SaveTest:
    case cmd::SaveAs:
    case cmd::FileSave:
        return app_.document().recordsLoaded != 0;
    }
    return true;
}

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
    for (auto& [id, a] : accelerators_)
        all.push_back(a);
    for (QAction* a : all)
        a->setEnabled(isCommandEnabled(commandOf(a)));
}

std::vector<QAction*> CMainFrame::menuActions(int id) const {
    std::vector<QAction*> out;
    if (menuBar()) collectActions(menuBar()->actions(), id, out);
    return out;
}

QAction* CMainFrame::accelerator(int id) const {
    const auto it = accelerators_.find(id);
    return it == accelerators_.end() ? nullptr : it->second;
}

void CMainFrame::OnCommand(int id) {
    if (!isCommandEnabled(id)) return;
    if (id >= cmd::RecentFile1 && id < cmd::RecentFile1 + app_.recentFiles.size()) {
        app_.OnOpenRecentFile(id - cmd::RecentFile1);
        return;
    }
    switch (id) {
    case cmd::RetrieveTest:
        OnRetrieveTest();
        break;
    case cmd::TransferPlan:
        OnTransferPlan();
        break;
    case cmd::RetrievePlan:
        OnRetrievePlan();
        break;
    case cmd::RecallTest:
        OnRecallTest();
        break;
    case cmd::OverlayTest:
        OnOverlayTest();
        break;
    case cmd::FileNew:
        app_.OnFileNew();
        break;
    case cmd::SaveTest:
    case cmd::FileSave:
        OnSaveTest();
        break;
    case cmd::SaveAs:
        OnSaveAs();
        break;
    case cmd::FileManipulation:
        RunExplorer(app_.appInfo.filePath);
        break;
    case cmd::ExportText:
    case cmd::ExportExcel: {
        ExportTestsContext context{app_.store(),
                                   [this](ZedOpenFileDlg& dlg) { return runOpenDialog(dlg); }};
        ExportTests(id == cmd::ExportText ? ExportKind::Text : ExportKind::Spreadsheet, context,
                    app_.appInfo, this);
        break;
    }
    case cmd::Export:
        view_->OnExport();
        break;
    case cmd::Print:
    case cmd::PrintDirect:
        OnFilePrint(app_.document(), app_.reportSettings(), id == cmd::Print,
                    app_.document().currentPage, this);
        break;
    case cmd::PrintPreview:
        OnFilePrintPreview(app_.document(), app_.reportSettings(), this);
        break;
    case cmd::PrintSetup:
        OnFilePrintSetup(this);
        break;
    // The device goes back to its own front panel; only the link's own messages can show.
    case cmd::ReturnToPanel:
        app_.returnToPanel();
        break;
    case cmd::AppSetup:
        OnAppSetup();
        break;
    case cmd::About:
        app_.OnAppAbout();
        break;
    case cmd::Exit:
        close();
        break;
    default:
        break;
    }
}

void CMainFrame::OnAppSetup() {
    CAppSetup dlg(app_.appInfo, app_.settings, app_.store(), this);
    dlg.setPrinterOrientation = SetPrinterOrientation;
    if (!runSetupDialog(dlg)) return;
    // The logo and the colours of the report come from the settings just changed.
    app_.UpdateAllViews();
}

void CMainFrame::OnRetrieveTest() {
    // A failed directory read has said why (or stopped silently before its end).
    ZedDevice& zed = zedDevice();
    if (!zed.ReadDirectory(false)) return;
    CTestDlg dlg(zed, this);
    if (!runDirectoryDialog(dlg)) return;
    // A transfer that saved nothing (folder browser cancelled) leaves no file to open.
    if (!dlg.resultFile().empty()) app_.OpenDocumentFile(dlg.resultFile());
}

void CMainFrame::OnRecallTest() {
    ZedOpenFileDlg dlg(app_.store(), app_.appInfo, this);
    if (!runOpenDialog(dlg)) return;
    app_.OpenDocumentFile(dlg.result());
}

void CMainFrame::OnOverlayTest() {
    ZedOpenFileDlg dlg(app_.store(), app_.appInfo, this);
    dlg.setMultipleMode(true);
    dlg.setTitle("Select Two Tests to overlay by holding down control key");
    if (!runOpenDialog(dlg)) return;
    if (dlg.selectedNames().size() != 2) {
        ui().ShowMessage("Select only 2 files to overlay");
        return;
    }
    app_.overlay = {true, 2, {dlg.selectedNames()[0], dlg.selectedNames()[1]}};
    app_.OpenDocumentFile(app_.overlay.files[0]);
    app_.overlay.on = false;
}

void CMainFrame::OnSaveTest() {
    COdoDoc& doc = app_.document();
    if (!doc.recordsLoaded) return;
    const std::string path = doc.GetPathName();
    if (doc.Save(path) == COdoDoc::SaveOutcome::Failed) reportSaveFailure(path);
}

void CMainFrame::OnSaveAs() {
    COdoDoc& doc = app_.document();
    if (!doc.recordsLoaded) return;
    const auto chosen =
        app_.AskSaveFileName({".tst-lumo", "Test (*.tst-lumo)", app_.appInfo.filePath});
    if (!chosen) return;
    if (doc.Save(*chosen) == COdoDoc::SaveOutcome::Failed) reportSaveFailure(*chosen);
}

void CMainFrame::reportSaveFailure(const std::string& path) {
    ui().ShowMessage(cformat("Unable to save test file %s", path.c_str()));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    app_.document().OnCloseDocument();
    event->accept();
}

void CMainFrame::OnTransferPlan() {
    ZedDevice& zed = zedDevice();
    if (!zed.ReadDirectory(true)) return;
    const auto file = choosePlanFile(app_.appInfo.planPath);
    if (!file) return;
    luTestPlan plan;
    if (!plan.load(*file)) {
        ui().ShowMessage("Unable to load test plan file");
        return;
    }
    dlgPlanDir dlg(zed, true, this);
    if (!runPlanDirDialog(dlg)) return;
    // The upload shows its own failures.
    zed.TransferPlan(plan, dlg.chosenSlot());
}

void CMainFrame::OnRetrievePlan() {
    ZedDevice& zed = zedDevice();
    if (!zed.ReadDirectory(true)) return;
    // The dialog's OK fetches the chosen plans.
    dlgPlanDir dlg(zed, false, this);
    runPlanDirDialog(dlg);
}

} // namespace lumo
