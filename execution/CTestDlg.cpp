#include "execution/CTestDlg.h"

#include "app/CSortListCtrl.h"
#include "app/DialogRunner.h"
#include "app/NoFocusFrameDelegate.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/CXferDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <span>

namespace lumo {
namespace {
constexpr int kDirectoryListId = 1000;
} // namespace

std::string recordFileName(const std::string& prefix, const DirectoryEntry& entry) {
    const std::string base = prefix.empty() ? std::string() : prefix + "-";
    // The device's date is in its code page; the name is UTF-8, as the typed prefix is.
    std::string date = codePageToUtf8(entry.date.substr(0, entry.date.find(' ')));
    date.erase(std::remove(date.begin(), date.end(), '/'), date.end());
    return cformat("%s%s-%03d.tst-lumo", base.c_str(), date.c_str(), entry.number);
}

CTestDlg::CTestDlg(ZedDevice& zed, DialogRunner& dialogs, QWidget* parent)
    : QDialog(parent), zed_(zed), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Device Directory"));
    auto* layout = new QVBoxLayout(this);
    // The sortable list of the Open Test dialog: a click on a heading sorts by that column
    // (numbers as numbers, dates as dates), a second click the other way.
    list_ = new CSortListCtrl(kDirectoryListId);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Nothing is selected when the dialog opens, and no row frame says otherwise.
    list_->setAllColumnsShowFocus(false);
    list_->setItemDelegate(new NoFocusFrameDelegate(list_));
    layout->addWidget(list_, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("File Prefix:")));
    prefix_ = new QLineEdit; // empty each time the dialog opens
    row->addWidget(prefix_, 1);
    download_ = new QPushButton(QStringLiteral("Download Test"));
    download_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(download_);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(download_, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The sibling model's records carry a test type, shown in a column of its own.
    std::string version;
    if (zed_.GetVersion(version)) typeColumn_ = zed_.model().recordTestTypes;

    struct Column {
        const char* heading;
        Qt::Alignment align;
        const char* sample;
    };
    std::vector<Column> columns{{"Test", Qt::AlignRight, "Test Num"}};
    if (typeColumn_) columns.push_back({"Type", Qt::AlignLeft, "OPEN XXX"});
    columns.push_back({"Date", Qt::AlignLeft, "04/44/99 12:12:23 "});
    columns.push_back({"Company", Qt::AlignLeft, "WWWWWWWWWW WWWWWWWWWW WWWWWWWW"});
    columns.push_back({"Station", Qt::AlignLeft, "WWWWWWWWWWWWWWWWWWWW"});
    columns.push_back({"Circuit", Qt::AlignLeft, "WWWWWWWWWWWWWWWWWWWW"});
    // The CT's serial number and model, where the device's directory lines carry them.
    const int count = std::clamp(zed_.directoryCount, 0, kDirectoryMax);
    const auto entries = std::span(zed_.directory).first(static_cast<std::size_t>(count));
    auto carried = [&](std::string DirectoryEntry::*field) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const DirectoryEntry& e) { return !(e.*field).empty(); });
    };
    const bool serialColumn = carried(&DirectoryEntry::serialnumber);
    const bool modelColumn = carried(&DirectoryEntry::model);
    if (serialColumn) columns.push_back({"SN", Qt::AlignLeft, "WWWWWWWWWWWWWWWWWWWW"});
    if (modelColumn) columns.push_back({"Model", Qt::AlignLeft, "WWWWWWWWWWWWWWWWWWWW"});

    const QFontMetrics fm(list_->font());
    std::string headings;
    for (const Column& c : columns) {
        const int width = fm.horizontalAdvance(QString::fromLatin1(c.sample)) + 12;
        headings += cformat("%s,%d;", c.heading, width);
    }
    list_->SetHeadings(headings);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list_->headerItem()->setTextAlignment(i, columns[i].align | Qt::AlignVCenter);

    for (int r = 0; r < count; ++r) {
        const DirectoryEntry& e = zed_.directory[static_cast<std::size_t>(r)];
        std::vector<std::string> cells{cformat("%04d", e.number)};
        // The device's texts are in its code page; the list shows UTF-8.
        if (typeColumn_) cells.push_back(codePageToUtf8(e.testtype));
        for (const std::string* text : {&e.date, &e.company, &e.station, &e.circuit})
            cells.push_back(codePageToUtf8(*text));
        if (serialColumn) cells.push_back(codePageToUtf8(e.serialnumber));
        if (modelColumn) cells.push_back(codePageToUtf8(e.model));
        const int row = list_->AddItem(cells);
        // Each row keeps the index of its directory entry, whatever order a sort gives it.
        list_->SetItemValue(row, r);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            list_->topLevelItem(row)->setTextAlignment(i, columns[i].align | Qt::AlignVCenter);
    }
    resize(std::min(1000, list_->header()->length() + 40), 420);
}

void CTestDlg::OnDownload() {
    // The chosen entries in the list's shown order.
    std::vector<int> rows;
    for (const int row : list_->selectedRows())
        rows.push_back(list_->GetItemValue(row));
    if (rows.empty()) {
        zed_.Channel().ShowMessage("Please select test first");
        return;
    }
    const std::string prefix = prefix_->text().toStdString();
    CXferDlg xfer(zed_, this);
    xfer.planMode = false;
    xfer.startFolder = startFolder;
    xfer.recordSettings = recordSettings;
    xfer.autoExport = autoExport;
    for (int r : rows) {
        const DirectoryEntry& e = zed_.directory[static_cast<std::size_t>(r)];
        xfer.itemNumbers.push_back(e.number);
        xfer.itemFileNames.push_back(recordFileName(prefix, e));
    }
    const bool ok = dialogs_.run(xfer);
    // A cancelled transfer may have saved records before the one that failed.
    savedCount_ += xfer.savedCount;
    if (!xfer.savedFolder.empty()) {
        // A folder was chosen: the items were tried.
        savedFolder_ = xfer.savedFolder;
        wantedCount_ += static_cast<int>(xfer.itemNumbers.size());
        failures_.insert(failures_.end(), xfer.failures.begin(), xfer.failures.end());
    }
    if (!ok) return;
    result_ = xfer.lastSavedFile;
    accept();
}

} // namespace lumo
