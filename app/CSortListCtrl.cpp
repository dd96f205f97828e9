/*
 * Keeps a list of text rows that sorts by column and stores its column widths and sort order in
 * the settings. Each row is a SortRow with its own copy of the texts: the item shows them,
 * SortColumn compares the copies. A header click goes through onHeaderClicked to SortColumn, which
 * also tells the header where to draw its triangle. Set the headings and the profile name before
 * loading anything, and add the rows before LoadSortInfo, because rows added or changed later are
 * not sorted in.
 */
#include "app/CSortListCtrl.h"

#include "app/CSortHeaderCtrl.h"
#include "app/SortCompare.h"
#include "app/settings/SettingsStore.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace lumo {
namespace {

// A row: the shown texts live in the item; these copies are what sorting compares.
class SortRow : public QTreeWidgetItem {
  public:
    explicit SortRow(const std::vector<std::string>& t) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            texts.push_back(QString::fromStdString(t[i]));
            setText(static_cast<int>(i), texts.back());
        }
    }
    std::vector<QString> texts;
    // Besides being the caller's number for the row, -1 here changes how SortColumn asks for the
    // row to be compared.
    int value = 0;

    QString textAt(int column) const {
        return column >= 0 && static_cast<std::size_t>(column) < texts.size()
                   ? texts[static_cast<std::size_t>(column)]
                   : QString();
    }
};

// The cast is unchecked, so top-level items must come from InsertItem; a plain QTreeWidgetItem
// added through the base class would be read as a SortRow. A row out of range gives null, which
// the callers test.
SortRow* rowAt(const QTreeWidget* list, int row) {
    return row >= 0 && row < list->topLevelItemCount()
               ? static_cast<SortRow*>(list->topLevelItem(row))
               : nullptr;
}

// The lowest byte goes first on any machine: 300 becomes 2C 01 00 00.
void putInt32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads four bytes without a bounds check, so the caller checks the size first. The step through
// unsigned char keeps a byte of 0x80 or more from spreading its sign into the higher bits.
std::int32_t getInt32(const std::string& in, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

} // namespace

CSortListCtrl::CSortListCtrl(int controlId, QWidget* parent)
    : QTreeWidget(parent), m_ctlHeader(new CSortHeaderCtrl(this)), controlId_(controlId) {
    setHeader(m_ctlHeader);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // The list sorts itself; switching the view's own sorting off also made the header
    // unclickable, so that comes back.
    setSortingEnabled(false);
    m_ctlHeader->setSectionsClickable(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideRight);
    connect(m_ctlHeader, &QHeaderView::sectionClicked, this, &CSortListCtrl::onHeaderClicked);
}

// Adds to the columns already set. "Name,120;Date,80" gives two more, 120 and 80 wide. A width
// ends at the first character that is not a digit, and no digits means 0.
bool CSortListCtrl::SetHeadings(const std::string& spec) {
    std::vector<std::pair<std::string, int>> columns;
    std::size_t pos = 0;
    while (pos < spec.size()) {
        std::size_t end = spec.find(';', pos);
        if (end == std::string::npos) end = spec.size();
        const std::string pair = spec.substr(pos, end - pos);
        const std::size_t comma = pair.find(',');
        if (comma == std::string::npos) break;
        int width = 0;
        for (std::size_t i = comma + 1; i < pair.size() && pair[i] >= '0' && pair[i] <= '9'; ++i)
            width = width * 10 + (pair[i] - '0');
        columns.emplace_back(pair.substr(0, comma), width);
        pos = end + 1;
    }
    const int first = m_nNumColumns;
    m_nNumColumns += static_cast<int>(columns.size());
    setColumnCount(m_nNumColumns);
    QTreeWidgetItem* head = headerItem();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int c = first + static_cast<int>(i);
        head->setText(c, QString::fromStdString(columns[i].first));
        setColumnWidth(c, columns[i].second);
    }
    return true;
}

int CSortListCtrl::AddItem(const std::vector<std::string>& texts) {
    return InsertItem(topLevelItemCount(), texts);
}

int CSortListCtrl::InsertItem(int position, const std::vector<std::string>& texts) {
    std::vector<std::string> row(texts);
    // Short rows are filled up with empty texts and long ones cut, so the copy has one text for
    // each column set so far.
    row.resize(static_cast<std::size_t>(std::max(m_nNumColumns, 1)));
    position = std::clamp(position, 0, topLevelItemCount());
    insertTopLevelItem(position, new SortRow(row));
    return position;
}

bool CSortListCtrl::SetItemText(int row, int column, const std::string& text) {
    SortRow* r = rowAt(this, row);
    if (!r || column < 0 || column >= m_nNumColumns) return false;
    // The copy and the shown text change together; setText alone would leave sorting with the old
    // text.
    r->texts[static_cast<std::size_t>(column)] = QString::fromStdString(text);
    r->setText(column, r->texts[static_cast<std::size_t>(column)]);
    return true;
}

std::string CSortListCtrl::GetItemText(int row, int column) const {
    const SortRow* r = rowAt(this, row);
    return r ? r->textAt(column).toStdString() : std::string();
}

bool CSortListCtrl::SetItemValue(int row, int value) {
    SortRow* r = rowAt(this, row);
    if (!r) return false;
    r->value = value;
    return true;
}

int CSortListCtrl::GetItemValue(int row) const {
    const SortRow* r = rowAt(this, row);
    return r ? r->value : 0;
}

bool CSortListCtrl::DeleteItem(int row) {
    if (!rowAt(this, row)) return false;
    // Taking the item hands over its ownership, so it is deleted here. The rows below move up by
    // one.
    delete takeTopLevelItem(row);
    return true;
}

void CSortListCtrl::DeleteAllItems() {
    clear();
}

void CSortListCtrl::SortColumn(int column, bool ascending) {
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    m_ctlHeader->SetSortImage(column, ascending);

    QTreeWidgetItem* current = currentItem();
    std::vector<SortRow*> rows;
    std::set<SortRow*> selected;
    while (topLevelItemCount() > 0) {
        auto* r = static_cast<SortRow*>(takeTopLevelItem(0));
        if (r->isSelected()) selected.insert(r);
        rows.push_back(r);
    }
    const int format = dateFormat_;
    // Stable: rows that compare equal keep their order, and an odd comparison cannot run
    // past the ends.
    std::stable_sort(rows.begin(), rows.end(), [&](const SortRow* x, const SortRow* y) {
        QString a = x->textAt(column), b = y->textAt(column);
        // Descending order swaps the operands instead of reversing the sorted rows, so rows that
        // compare equal keep their order in both directions.
        if (!ascending) std::swap(a, b);
        return CompareSortTexts(a, b, x->value == -1 || y->value == -1, format) < 0;
    });
    for (SortRow* r : rows)
        addTopLevelItem(r);
    for (SortRow* r : selected)
        r->setSelected(true);
    // Taking a row out does not delete it, so the pointer from before the sort still holds.
    // NoUpdate moves the current row without touching the selection.
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void CSortListCtrl::onHeaderClicked(int column) {
    // Only a click on the column already sorted ascending gives descending: clicks on 2, 2, 2, 0
    // sort up, down, up, up.
    SortColumn(column, !(column == m_nSortColumn && m_bSortAscending));
}

// With the profile name "Records" and id 7 the three keys are "Records-7", "Records-SortColumn-7"
// and "Records-SortOrder-7".
std::string CSortListCtrl::widthsKey() const {
    return m_strProfileName + "-" + std::to_string(controlId_);
}
std::string CSortListCtrl::sortColumnKey() const {
    return m_strProfileName + "-SortColumn-" + std::to_string(controlId_);
}
std::string CSortListCtrl::sortOrderKey() const {
    return m_strProfileName + "-SortOrder-" + std::to_string(controlId_);
}

void CSortListCtrl::LoadColumnInfo(const SettingsStore& store) {
    const auto bytes = store.readBytes(kSection, widthsKey());
    if (!bytes || bytes->size() < 4) return;
    // A value for 3 columns is 16 bytes long. The count is compared with the real one first, so a
    // negative count never reaches the size calculation.
    const std::int32_t count = getInt32(*bytes, 0);
    // Widths saved for another set of columns are ignored.
    if (count != m_nNumColumns || bytes->size() != 4 + 4 * static_cast<std::size_t>(count)) return;
    for (int c = 0; c < count; ++c) {
        const int w = getInt32(*bytes, 4 + 4 * static_cast<std::size_t>(c));
        if (w >= 0) setColumnWidth(c, w);
    }
}

bool CSortListCtrl::HasColumnInfo(const SettingsStore& store) const {
    return store.readBytes(kSection, widthsKey()).has_value();
}

void CSortListCtrl::SaveColumnInfo(SettingsStore& store) const {
    std::string bytes;
    putInt32(bytes, m_nNumColumns);
    for (int c = 0; c < m_nNumColumns; ++c)
        putInt32(bytes, columnWidth(c));
    store.writeBytes(kSection, widthsKey(), bytes);
}

void CSortListCtrl::LoadSortInfo(const SettingsStore& store) {
    const int column = store.getInt(kSection, sortColumnKey(), -1);
    const int order = store.getInt(kSection, sortOrderKey(), 1);
    // A list that was never sorted is saved with column -1 and keeps its order here, as it does
    // when the saved column is beyond the present headings.
    if (column >= 0 && column < m_nNumColumns) SortColumn(column, order == 1);
}

void CSortListCtrl::SaveSortInfo(SettingsStore& store) const {
    store.writeInt(kSection, sortColumnKey(), m_nSortColumn);
    store.writeInt(kSection, sortOrderKey(), m_bSortAscending ? 1 : 0);
}

// The numbers rise, so delete several rows from the last one back: deleting row 1 first would turn
// row 3 into row 2.
std::vector<int> CSortListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

} // namespace lumo
