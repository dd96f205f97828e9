/*
 * Fills a list from the directory held by the device object and acts on the selected rows when OK
 * is pressed. Each row carries one integer in the user data of its first column: the slot number
 * in slot selection mode, or the index of its entry in zed_.directory in retrieval mode. OnOK
 * reads that integer back, then either keeps one slot or passes plan numbers to the transfer
 * dialog. The list is built once, in the constructor, so in retrieval mode the directory must keep
 * its order while the dialog is open.
 */
#include "execution/dlgPlanDir.h"

#include "app/DialogRunner.h"
#include "app/NoFocusFrameDelegate.h"
#include "app/ui/DisplayText.h"
#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/CXferDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace lumo {

namespace {

// The width of a column comes from its sample text, measured in the list's font, not from the data
// shown.
struct Column {
    const char* heading;
    Qt::Alignment align;
    const char* sample;
};

// Columns are matched by position: addRow must supply its cells in this same order.
const Column kColumns[] = {
    {"Plan", Qt::AlignRight, "Test Num"},
    {"Knee Type", Qt::AlignLeft, "IEEE 45 Deg XXXXX"},
    {"Company", Qt::AlignLeft, "WWWWWWWWWW WWWWWWWWWW WWWWWWWW"},
    {"Station", Qt::AlignLeft, "WWWWWWWWWWWWWWWWWWWW"},
    {"Circuit", Qt::AlignLeft, "WWWWWWWWWWWWWWWWWWWW"},
};

} // namespace

dlgPlanDir::dlgPlanDir(ZedDevice& zed, bool slotSelection, DialogRunner& dialogs, QWidget* parent)
    : QDialog(parent), zed_(zed), slotSelection_(slotSelection), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Test Plan Directory"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget;
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Nothing is selected when the dialog opens, and no row frame says otherwise.
    list_->setAllColumnsShowFocus(false);
    list_->setItemDelegate(new NoFocusFrameDelegate(list_));
    layout->addWidget(list_, 1);

    auto* row = new QHBoxLayout;
    selectAll_ = new QPushButton(QStringLiteral("Select All"));
    row->addWidget(selectAll_);
    prefixLabel_ = new QLabel(QStringLiteral("Filename Prefix:"));
    row->addWidget(prefixLabel_);
    prefix_ = new QLineEdit(QStringLiteral("plan"));
    row->addWidget(prefix_, 1);
    // Sending a plan picks one target slot: selecting every slot and naming files mean
    // nothing there, so that row says what to do instead.
    hint_ = new QLabel(QStringLiteral("Choose the slot to send the plan to"));
    row->addWidget(hint_, 1);
    // The widgets of both modes are created and merely hidden, so the accessors return real
    // widgets in either mode.
    selectAll_->setVisible(!slotSelection_);
    prefixLabel_->setVisible(!slotSelection_);
    prefix_->setVisible(!slotSelection_);
    hint_->setVisible(slotSelection_);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(selectAll_, &QPushButton::clicked, this, [this] { OnSelectAll(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const int columns = static_cast<int>(std::size(kColumns));
    list_->setColumnCount(columns);
    QStringList headings;
    for (const Column& c : kColumns)
        headings << QString::fromLatin1(c.heading);
    list_->setHeaderLabels(headings);
    const QFontMetrics fm(list_->font());
    for (int i = 0; i < columns; ++i) {
        list_->headerItem()->setTextAlignment(i, kColumns[i].align | Qt::AlignVCenter);
        list_->setColumnWidth(i,
                              fm.horizontalAdvance(QString::fromLatin1(kColumns[i].sample)) + 12);
    }

    // Adds one row; a null entry marks a free slot, shown for slot 7 as "0007" and "EMPTY" with
    // the other cells blank.
    auto addRow = [&](int number, const DirectoryEntry* e, int data) {
        QStringList cells{QString::fromStdString(cformat("%04d", number))};
        if (e)
            cells << recordText(e->kneetype) << recordText(e->company) << recordText(e->station)
                  << recordText(e->circuit);
        else
            cells << QStringLiteral("EMPTY") << QString() << QString() << QString();
        auto* item = new QTreeWidgetItem(cells);
        item->setData(0, Qt::UserRole, data);
        for (int i = 0; i < columns; ++i)
            item->setTextAlignment(i, kColumns[i].align | Qt::AlignVCenter);
        list_->addTopLevelItem(item);
    };

    // The count is limited before it serves as a loop bound and vector size: -1 becomes 0 and
    // lists no stored plans.
    const int count = std::clamp(zed_.directoryCount, 0, kDirectoryMax);
    if (slotSelection_) {
        for (int slot = 1; slot <= kPlanSlots; ++slot) {
            const DirectoryEntry* found = nullptr;
            // The search stops at the first entry with this number, so a duplicate further on is
            // not shown.
            for (int r = 0; r < count && !found; ++r)
                if (zed_.directory[static_cast<std::size_t>(r)].number == slot)
                    found = &zed_.directory[static_cast<std::size_t>(r)];
            addRow(slot, found, slot);
        }
    } else {
        // The rows stand in ascending order of plan number; each keeps the index of its own
        // directory entry, so a device listing its plans in another order still gets the
        // plans the user picked.
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r)
            order[static_cast<std::size_t>(r)] = r;
        // Sorts indices and leaves the directory itself untouched. Plan numbers 7, 3, 5 give the
        // order 1, 2, 0, so the row for plan 3 carries index 1. Equal numbers stay in directory
        // order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return zed_.directory[static_cast<std::size_t>(a)].number <
                   zed_.directory[static_cast<std::size_t>(b)].number;
        });
        for (int r : order)
            addRow(zed_.directory[static_cast<std::size_t>(r)].number,
                   &zed_.directory[static_cast<std::size_t>(r)], r);
    }
    resize(std::min(1000, list_->header()->length() + 40), 420);
}

void dlgPlanDir::OnSelectAll() {
    list_->selectAll();
}

void dlgPlanDir::OnOK() {
    std::vector<int> chosen;
    // Rows are collected from top to bottom, whatever the order of the clicks.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            chosen.push_back(list_->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    if (chosen.empty()) {
        zed_.Channel().ShowMessage("Please select a test plan first");
        return;
    }
    if (slotSelection_) {
        // The list allows several selected rows, and the topmost counts: with slots 4 and 9
        // selected, slot_ becomes 4.
        slot_ = chosen.front();
        accept();
        return;
    }
    CXferDlg xfer(zed_, this);
    xfer.planMode = true;
    xfer.startFolder = planFolder;
    xfer.filePrefix = prefix_->text().toStdString();
    // The stored value is an index here, so it is turned into the plan number that the transfer
    // takes.
    for (int r : chosen)
        xfer.itemNumbers.push_back(zed_.directory[static_cast<std::size_t>(r)].number);
    const bool ok = dialogs_.run(xfer);
    // A cancelled transfer may have saved plans before the one that failed.
    savedCount_ += xfer.savedCount;
    if (!xfer.savedFolder.empty()) {
        // A folder was chosen: the items were tried.
        savedFolder_ = xfer.savedFolder;
        // The totals add up over repeated attempts, while savedFolder_ holds only the last folder.
        // Five plans tried twice count as ten wanted.
        wantedCount_ += static_cast<int>(xfer.itemNumbers.size());
        failures_.insert(failures_.end(), xfer.failures.begin(), xfer.failures.end());
    }
    // After an unsuccessful transfer the dialog stays open with its selection, so OK can be
    // pressed again.
    if (ok) accept();
}

} // namespace lumo
