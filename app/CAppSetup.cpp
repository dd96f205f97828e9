/*
 * Builds the Application Setup dialog, fills it from the stored settings and writes them back on
 * OK. The constructor makes the widgets and ends with fill; the browse buttons and tap arrows then
 * change only what the dialog shows. OnOK first checks what can be refused, the library URL and
 * changed folders, and after that copies every box into the shared application info and settings,
 * saves them and applies the device settings. Cancel leaves those settings as they were. File
 * names keep their stored bytes unless their text was edited.
 */
#include "app/CAppSetup.h"

#include "app/CSortHeaderCtrl.h"
#include "app/CSortListCtrl.h"
#include "app/DeviceLink.h"
#include "app/FileNameText.h"
#include "app/LibrarySetupBox.h"
#include "app/SerialPortList.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CAppInfo.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/UserInterface.h"
#include "device/DeviceContext.h"
#include "export/AutoExport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace lumo {
namespace {

// A file name shown in a box, as the system's bytes: the name it showed when the box was not
// edited (a name that is not UTF-8 does not come back unchanged from its text), else the text.
std::string nameIn(const QLineEdit* edit, const std::string& shown) {
    // The stored name is turned into text the same way as when the box was filled, so an untouched
    // box compares equal even if the conversion lost bytes.
    const QString text = edit->text();
    if (text == fileNameText(shown)) return shown;
    return QFile::encodeName(text).toStdString();
}

// Keeps empty pieces: "A,,B" gives A, an empty piece and B, and "A," gives A and an empty piece.
// An empty order gives no pieces at all.
std::vector<std::string> splitTapOrder(const std::string& order) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // start may equal the size, which is how the empty piece after a closing comma is reached.
    while (start <= order.size() && !order.empty()) {
        const std::size_t comma = order.find(',', start);
        pieces.push_back(
            order.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pieces;
}

// A record or plan folder the user typed or chose is used from now on (Recall, downloads,
// plans): one that does not exist is created when the user agrees, else refused. True when
// the folder can be taken.
bool folderUsable(const std::string& folder) {
    namespace fs = std::filesystem;
    // An empty box is allowed and means that no folder is set; OnOK then leaves the current
    // directory alone.
    if (folder.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        // Entering a directory needs search permission, so this is tested here, before OnOK makes
        // the record folder the current one.
        if (::access(folder.c_str(), X_OK) == 0) return true;
        ui().ShowMessage(cformat("Unable to change to the folder %s: %s",
                                 fileNameToUtf8(folder).c_str(), systemErrorText(errno).c_str()));
        return false;
    }
    // Looks at a link itself and not at its target. A link to a folder has passed above already,
    // so a link whose target is gone is refused here instead of being offered for creation.
    if (fs::exists(fs::symlink_status(folder, ec))) {
        ui().ShowMessage(cformat("%s is not a folder", fileNameToUtf8(folder).c_str()));
        return false;
    }
    if (ui().AskYesNo("LUMO", cformat("The folder %s does not exist. Create it?",
                                      fileNameToUtf8(folder).c_str())) != Answer::Yes)
        return false;
    // create_directories also returns false when it made nothing new, so a false result counts as
    // a failure only if the folder is still not there.
    if (!fs::create_directories(folder, ec) && !fs::is_directory(folder)) {
        ui().ShowMessage(cformat("Unable to create the folder %s: %s",
                                 fileNameToUtf8(folder).c_str(),
                                 systemErrorText(ec.value()).c_str()));
        return false;
    }
    return true;
}

} // namespace

// Sets the template's modification time to now without changing its content. Returns false if
// there is no such regular file, which is not created, or if the time cannot be set.
bool touchReportTemplate(const std::string& installDir) {
    namespace fs = std::filesystem;
    const fs::path path = joinPath(installDir, kReportTemplateName);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    return !ec;
}

// References to the application info, settings, store and device are kept, so all four must
// outlive the dialog.
CAppSetup::CAppSetup(CAppInfo& appInfo, AppSettings& settings, SettingsStore& store,
                     DeviceContext& device, QWidget* parent, const std::string& devFolder)
    : QDialog(parent), appInfo_(appInfo), settings_(settings), store_(store), device_(device) {
    setWindowTitle("Application Setup");
    setObjectName("CAppSetup");

    // Device link.
    auto* link = new QGroupBox("Communication", this);
    auto* linkGrid = new QGridLayout(link);
    port_ = new QComboBox(link);
    port_->setEditable(true); // a device path not listed (a by-id link) can be typed
    port_->setMinimumContentsLength(16);
    speed_ = new QComboBox(link);
    speed_->addItems({"19200", "115200"});
    // Hidden and disabled, but still filled from the stored speed and read again by OnOK. The
    // order of the items matters: index 0 is 19200 and index 1 is 115200.
    speed_->setEnabled(false);
    speed_->setVisible(false);
    usb_ = new QCheckBox("Use USB port", link);
    linkGrid->addWidget(new QLabel("Serial port", link), 0, 0);
    linkGrid->addWidget(port_, 0, 1);
    linkGrid->addWidget(speed_, 0, 2);
    linkGrid->addWidget(usb_, 1, 0, 1, 2);

    // Print orientation.
    auto* orientation = new QGroupBox("Print orientation", this);
    auto* orientationBox = new QVBoxLayout(orientation);
    // OnOK stores 0 for landscape and 1 for portrait, the same numbers as the button ids given
    // below.
    landscape_ = new QRadioButton("Landscape", orientation);
    portrait_ = new QRadioButton("Portrait", orientation);
    auto* orientationGroup = new QButtonGroup(this);
    orientationGroup->addButton(landscape_, 0);
    orientationGroup->addButton(portrait_, 1);
    orientationBox->addWidget(landscape_);
    orientationBox->addWidget(portrait_);

    // Folders and logo.
    auto* files = new QGroupBox("Folders", this);
    auto* filesGrid = new QGridLayout(files);
    recordFolder_ = new QLineEdit(files);
    recordBrowse_ = new QPushButton("Browse...", files);
    planFolder_ = new QLineEdit(files);
    planBrowse_ = new QPushButton("Browse...", files);
    logo_ = new QLineEdit(files);
    logoBrowse_ = new QPushButton("Browse...", files);
    filesGrid->addWidget(new QLabel("Test records", files), 0, 0);
    filesGrid->addWidget(recordFolder_, 0, 1);
    filesGrid->addWidget(recordBrowse_, 0, 2);
    filesGrid->addWidget(new QLabel("Test plans", files), 1, 0);
    filesGrid->addWidget(planFolder_, 1, 1);
    filesGrid->addWidget(planBrowse_, 1, 2);
    filesGrid->addWidget(new QLabel("Report logo", files), 2, 0);
    filesGrid->addWidget(logo_, 2, 1);
    filesGrid->addWidget(logoBrowse_, 2, 2);
    filesGrid->addWidget(new QLabel("Image Size (1000 x 100 pixels) BMP file only", files), 3, 1, 1,
                         2);
    filesGrid->setColumnMinimumWidth(1, 320);

    // Record settings.
    auto* records = new QGroupBox("Test records", this);
    auto* recordsGrid = new QGridLayout(records);
    frequency_ = new QComboBox(records);
    // The position in the list is the stored value, here and for the date format: 0 is 60 Hz, 1 is
    // 50 Hz. Reordering the items would change what existing settings mean.
    frequency_->addItems({"60 Hz", "50 Hz"});
    dateFormat_ = new QComboBox(records);
    dateFormat_->addItems({"(US) MM/DD/YY", "(EU) DD/MM/YY"});
    recordsGrid->addWidget(new QLabel("Frequency", records), 0, 0);
    recordsGrid->addWidget(frequency_, 0, 1);
    recordsGrid->addWidget(new QLabel("Date format", records), 1, 0);
    recordsGrid->addWidget(dateFormat_, 1, 1);
    recordsGrid->setRowStretch(2, 1);

    // Automatic export.
    auto* exports = new QGroupBox("Automatic export", this);
    auto* exportsBox = new QVBoxLayout(exports);
    for (const OutputKindRow& row : outputKinds()) {
        // Kinds without a setup label get no check box. The loops in fill and OnOK test for a null
        // box, so the stored choice for such a kind is left as it is.
        if (!row.setupLabel) continue;
        auto* check = new QCheckBox(row.setupLabel, exports);
        outputs_[static_cast<std::size_t>(row.id)] = check;
        exportsBox->addWidget(check);
    }

    // Tap order: the list with the up-down buttons beside it.
    auto* tapBox = new QGroupBox("Tap order", this);
    auto* tapLayout = new QHBoxLayout(tapBox);
    taps_ = new CSortListCtrl(1183, tapBox);
    taps_->SetHeadings("Order,50;Tap,100");
    taps_->setSelectionMode(QAbstractItemView::SingleSelection);
    taps_->setSelectionBehavior(QAbstractItemView::SelectRows);
    taps_->setRootIsDecorated(false);
    // Row order is the data here: tapNames reads the rows from top to bottom and OnOK saves them
    // in that order.
    taps_->setSortingEnabled(false);
    // The order is the rows' own; a header click must not sort them.
    if (auto* header = taps_->header()) header->setSectionsClickable(false);
    taps_->setMinimumWidth(170);
    up_ = new QToolButton(tapBox);
    up_->setArrowType(Qt::UpArrow);
    up_->setToolTip("Move the tap up");
    down_ = new QToolButton(tapBox);
    down_->setArrowType(Qt::DownArrow);
    down_->setToolTip("Move the tap down");
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    arrows->addStretch();
    tapLayout->addWidget(taps_);
    tapLayout->addLayout(arrows);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* left = new QGridLayout;
    left->addWidget(link, 0, 0);
    left->addWidget(orientation, 0, 1);
    left->addWidget(records, 1, 0);
    left->addWidget(exports, 1, 1);
    left->addWidget(files, 2, 0, 1, 2);
    library_ = new LibrarySetupBox(this);
    left->addWidget(library_, 3, 0, 1, 2);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(tapBox);
    auto* main = new QVBoxLayout(this);
    main->addLayout(columns);
    main->addWidget(buttons);

    connect(up_, &QToolButton::clicked, this, [this] { moveSelectedTap(-1); });
    connect(down_, &QToolButton::clicked, this, [this] { moveSelectedTap(1); });
    connect(recordBrowse_, &QPushButton::clicked, this, [this] { OnBrowseRecordFolder(); });
    connect(planBrowse_, &QPushButton::clicked, this, [this] { OnBrowsePlanFolder(); });
    connect(logoBrowse_, &QPushButton::clicked, this, [this] { OnBrowseLogo(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Held in a function object so that another way of choosing can take the dialog's place.
    // nullopt means that nothing was chosen.
    chooseLogoFile = [this](const std::string& start) -> std::optional<std::string> {
        QFileDialog dialog(this, "Open", QString::fromStdString(start), "Bitmap Files (*.bmp)");
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix("bmp");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };

    // Comes last because it writes to widgets from every group above.
    fill(devFolder);
}

// Copies the stored settings into the widgets. It adds port entries without clearing the list, so
// it is meant to run once for a dialog.
void CAppSetup::fill(const std::string& devFolder) {
    // Every serial port present, and the one set now even when it is not there (unplugged).
    const std::string current = serialPortPath(appInfo_.comPort, appInfo_.comDevice);
    std::vector<std::string> ports = listSerialPorts(devFolder);
    // Without this entry, a port that is unplugged for the moment would be missing from the
    // choices.
    if (std::find(ports.begin(), ports.end(), current) == ports.end()) ports.push_back(current);
    for (const auto& p : ports)
        port_->addItem(QString::fromStdString(p));
    port_->setCurrentText(QString::fromStdString(current));

    // Any stored speed other than 0 shows as the second entry, so a 3 is saved as 1 on OK.
    speed_->setCurrentIndex(appInfo_.comSpeed == 0 ? 0 : 1);
    usb_->setChecked(appInfo_.usbEnable != 0);
    landscape_->setChecked(appInfo_.orientation == 0);
    portrait_->setChecked(appInfo_.orientation == 1);
    recordFolder_->setText(fileNameText(appInfo_.filePath));
    planFolder_->setText(fileNameText(appInfo_.planPath));
    // A stored value outside the list selects nothing.
    frequency_->setCurrentIndex(
        appInfo_.frequency == 0 || appInfo_.frequency == 1 ? appInfo_.frequency : -1);
    // OnOK skips an index of -1, so a stored 5 stays 5 unless the user picks an entry.
    dateFormat_->setCurrentIndex(
        appInfo_.dateFormat == 0 || appInfo_.dateFormat == 1 ? appInfo_.dateFormat : -1);
    logo_->setText(fileNameText(appInfo_.logoFile));
    library_->setUrl(appInfo_.libraryUrl);
    for (const OutputKindRow& row : outputKinds())
        if (QCheckBox* check = outputCheck(row.id))
            check->setChecked(settings_.autoExport.has(row.id));
    // Has to come before the height is worked out, which measures row 0.
    fillTaps();
    // The ten rows show whole, without a scroll bar.
    taps_->setMinimumHeight(taps_->sizeHintForRow(0) * kTapOrderRows +
                            taps_->header()->sizeHint().height() + 2 * taps_->frameWidth() + 4);
}

void CAppSetup::fillTaps() {
    // Ten rows; a tap order with fewer pieces repeats its last one.
    const std::vector<std::string> pieces = splitTapOrder(appInfo_.tapOrder);
    taps_->DeleteAllItems();
    // With "A,B,C", rows 1 to 3 show A, B and C and rows 4 to 10 show C again; pieces after the
    // tenth are not shown. OnOK saves the rows, so a short order is stored filled up to ten.
    for (int i = 0; i < kTapOrderRows; ++i) {
        std::string name;
        // With no pieces, size() - 1 would wrap round to a huge index; the rows get empty names
        // instead.
        if (!pieces.empty())
            name = pieces[std::min<std::size_t>(static_cast<std::size_t>(i), pieces.size() - 1)];
        taps_->AddItem({cformat("%d", i + 1), name});
    }
    // The first row starts selected, so the arrows work before any click.
    if (QTreeWidgetItem* first = taps_->topLevelItem(0)) taps_->setCurrentItem(first);
}

std::vector<std::string> CAppSetup::tapNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < taps_->GetItemCount(); ++i)
        names.push_back(taps_->GetItemText(i, 1));
    return names;
}

// Moves the selected tap by step rows, -1 for up and 1 for down. It does nothing without a
// selection or when the move would leave the list.
void CAppSetup::moveSelectedTap(int step) {
    const std::vector<int> selected = taps_->selectedRows();
    if (selected.empty()) return;
    const int from = selected.front();
    const int to = from + step;
    const int count = taps_->GetItemCount();
    if (to < 0 || to >= count) return;
    std::vector<std::string> names = tapNames();
    const std::string moved = names[static_cast<std::size_t>(from)];
    // After the erase, the target index is right in both directions. Moving C down in A,B,C,D
    // leaves A,B,D, and inserting at 3 gives A,B,D,C.
    names.erase(names.begin() + from);
    names.insert(names.begin() + to, moved);
    // Only the names change places; the first column is numbered from 1 again.
    for (int i = 0; i < count; ++i) {
        taps_->SetItemText(i, 0, cformat("%d", i + 1));
        taps_->SetItemText(i, 1, names[static_cast<std::size_t>(i)]);
    }
    // The selection follows the moved tap, so repeated clicks on an arrow carry the same one
    // further.
    taps_->clearSelection();
    if (QTreeWidgetItem* item = taps_->topLevelItem(to)) {
        item->setSelected(true);
        taps_->setCurrentItem(item);
    }
}

// Shared by both folder boxes. It starts at the stored record folder, or at the current directory
// if none is stored, and a cancelled choice leaves the box as it was.
void CAppSetup::browseFolder(QLineEdit* edit) {
    std::string start = appInfo_.filePath;
    if (start.empty()) {
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
    }
    if (auto chosen = ui().BrowseForFolder("Select Path", start))
        edit->setText(QString::fromStdString(*chosen));
}

void CAppSetup::OnBrowseRecordFolder() {
    browseFolder(recordFolder_);
}

void CAppSetup::OnBrowsePlanFolder() {
    browseFolder(planFolder_);
}

void CAppSetup::OnBrowseLogo() {
    const std::string current = logo_->text().toStdString();
    // The chooser opens in the folder of the logo now in the box; an empty box gives it no
    // starting folder.
    std::string start =
        current.empty() ? std::string{} : std::filesystem::path(current).parent_path().string();
    if (chooseLogoFile)
        if (auto chosen = chooseLogoFile(start)) logo_->setText(QString::fromStdString(*chosen));
}

// The order matters: everything that can keep the dialog open comes before the first write to the
// application info, so a refused OK leaves the settings unchanged.
void CAppSetup::OnOK() {
    // A shared server's URL that does not read keeps the dialog open, nothing changed.
    std::string libraryError;
    const std::optional<std::string> libraryUrl = library_->url(libraryError);
    if (!libraryUrl) {
        ui().ShowWarning(libraryError);
        return;
    }
    CAppInfo& a = appInfo_;
    // A changed folder must exist (or be made now); otherwise Setup stays open on it.
    for (QLineEdit* edit : {recordFolder_, planFolder_}) {
        const std::string& stored = edit == recordFolder_ ? a.filePath : a.planPath;
        const std::string folder = nameIn(edit, stored);
        // An unchanged folder is not checked, so a stored one that is unreachable just now, such
        // as on an unmounted drive, does not block other changes.
        if (folder != stored && !folderUsable(folder)) {
            edit->setFocus();
            return;
        }
    }
    a.libraryUrl = *libraryUrl;
    std::string order;
    for (const auto& name : tapNames()) {
        // No comma is added while the text is empty, so ten empty rows give an empty order and not
        // a row of commas.
        if (!order.empty()) order += ",";
        order += name;
    }
    a.tapOrder = order;

    // Splits the port text into the two fields from which fill built it with serialPortPath.
    takeSerialPortPath(port_->currentText().trimmed().toStdString(), a.comPort, a.comDevice);
    a.orientation = portrait_->isChecked() ? 1 : 0;
    // nameIn needs the old stored name to recognise an unedited box, so it is read before the
    // assignment replaces it.
    a.filePath = nameIn(recordFolder_, a.filePath);
    a.planPath = nameIn(planFolder_, a.planPath);
    a.comSpeed = speed_->currentIndex() < 0 ? 0 : speed_->currentIndex();
    // Derived from the speed just stored, so the two fields agree.
    a.baudRate = CAppInfo::baudRateFor(a.comSpeed);
    a.usbEnable = usb_->isChecked() ? 1 : 0;
    if (dateFormat_->currentIndex() >= 0) a.dateFormat = dateFormat_->currentIndex();
    if (frequency_->currentIndex() >= 0) a.frequency = frequency_->currentIndex();
    a.logoFile = nameIn(logo_, a.logoFile);

    // The callback counts the other way round from the stored setting: landscape is 0 in the
    // settings and is passed as 1, portrait is 1 and is passed as 0.
    if (setPrinterOrientation) setPrinterOrientation(a.orientation == 0 ? 1 : 0);

    // The report generator reads the logo through its template: a new logo makes the
    // template newer so the generator takes it up.
    if (a.logoFile != settings_.appLogo) {
        // Remembered so that a later OK with the same logo does not touch the template again. The
        // result of the touch is not used: a missing template does not stop the OK.
        settings_.appLogo = a.logoFile;
        touchReportTemplate(settings_.installDir);
    }
    for (const OutputKindRow& row : outputKinds())
        if (QCheckBox* check = outputCheck(row.id))
            settings_.autoExport.set(row.id, check->isChecked());
    settings_.comPort = a.comPort;

    a.save(store_);
    std::error_code ec;
    // The settings are saved by now, so a failure here only gives a message. An unchanged folder
    // that has gone missing is first noticed at this point.
    if (!a.filePath.empty()) std::filesystem::current_path(a.filePath, ec);
    if (ec)
        ui().ShowMessage(
            cformat("Unable to change to the folder %s", fileNameToUtf8(a.filePath).c_str()));

    DeviceSettings d = deviceSettingsOf(a);
    // The application info supplies the other device settings; the trace folder is carried over
    // from those in use, so that Apply does not lose it.
    d.traceFolder = device_.settings().traceFolder;
    device_.Apply(d);

    settings_.write(store_);
    accept();
}

} // namespace lumo
