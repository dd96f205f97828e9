#pragma once
// A report-style list whose columns sort by a click on their header, keeping a copy of every
// row's texts for the comparison, with its column widths and sort kept in the profile
// section "ListCtrls" under the list's profile name and control id.

#include <QTreeWidget>

#include <string>
#include <vector>

namespace lumo {

class CSortHeaderCtrl;
class SettingsStore;

class CSortListCtrl : public QTreeWidget {
  public:
    // controlId names the list in the profile values ("%s-%d" and so on).
    explicit CSortListCtrl(int controlId, QWidget* parent = nullptr);

    // "Name,width;Name,width;..." (widths in pixels). A pair without "," ends the text.
    bool SetHeadings(const std::string& spec);
    int columnCountSet() const { return m_nNumColumns; }

    int AddItem(const std::vector<std::string>& texts);
    int InsertItem(int position, const std::vector<std::string>& texts);
    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    bool SetItemValue(int row, int value);
    int GetItemValue(int row) const; // 0 when the row does not exist
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return topLevelItemCount(); }

    // Sorts the rows by the column and shows the order in the header.
    void SortColumn(int column, bool ascending);
    int sortColumn() const { return m_nSortColumn; }
    bool ascending() const { return m_bSortAscending; }

    void LoadColumnInfo(const SettingsStore& store);
    void SaveColumnInfo(SettingsStore& store) const;
    // A column-width value is stored for this list (of any column count).
    bool HasColumnInfo(const SettingsStore& store) const;
    // The width that shows every text of the column whole.
    int ContentWidth(int column) const { return sizeHintForColumn(column); }
    void LoadSortInfo(const SettingsStore& store);
    void SaveSortInfo(SettingsStore& store) const;

    void setProfileName(const std::string& name) { m_strProfileName = name; }
    // Which order record dates take (0 month first, 1 day first).
    void setDateFormat(int format) { dateFormat_ = format; }
    CSortHeaderCtrl* sortHeader() const { return m_ctlHeader; }

    // Rows in their shown order whose selection is set.
    std::vector<int> selectedRows() const;

    static constexpr const char* kSection = "ListCtrls";

  private:
    void onHeaderClicked(int column);
    std::string widthsKey() const;
    std::string sortColumnKey() const;
    std::string sortOrderKey() const;

    CSortHeaderCtrl* m_ctlHeader;
    int m_nNumColumns = 0;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    std::string m_strProfileName;
    int controlId_;
    int dateFormat_ = 0;
};

} // namespace lumo
