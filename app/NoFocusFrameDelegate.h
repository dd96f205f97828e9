#pragma once
// Draws list rows without the focus frame of the list's current row. A list that opens with
// nothing selected still gets a current row when it takes the focus, and its frame looked like
// a selection that OK then refused ("Please select test first"). Set it with
// setItemDelegate and turn the list's allColumnsShowFocus off, which draws the frame itself.

#include <QStyledItemDelegate>

namespace lumo {

class NoFocusFrameDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

} // namespace lumo
