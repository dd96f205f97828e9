#pragma once
// The header of the sortable list. It draws its items itself: a button-face box, the caption
// on one line, vertically centred and cut with an ellipsis, inside margins of a quarter of the
// item's height, and on the sort column a small triangle, up for ascending, down for
// descending.

#include <QHeaderView>

namespace lumo {

class CSortHeaderCtrl : public QHeaderView {
  public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    void SetSortImage(int column, bool ascending);
    int sortColumn() const { return m_nSortCol; }
    bool ascending() const { return m_bSortAsc; }

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    int m_nSortCol = -1;
    bool m_bSortAsc = true;
    // Kept for the owner; nothing here reads them.
    int m_nOwnerWord0 = 0, m_nOwnerWord1 = -1, m_nOwnerWord2 = 1;
};

} // namespace lumo
