/*
 * Paints a column header's items by hand and remembers which column carries the sort triangle.
 * SetSortImage stores the column and direction and asks for a repaint; paintSection reads both
 * when Qt calls it for a section, so the header itself sorts nothing. Box, caption and triangle
 * are drawn in that order, with sizes taken from the item's height and colours from the palette.
 */
#include "app/CSortHeaderCtrl.h"

#include <QPainter>
#include <QPolygon>

namespace lumo {

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    (void)m_nOwnerWord0, (void)m_nOwnerWord1, (void)m_nOwnerWord2;
}

void CSortHeaderCtrl::SetSortImage(int column, bool ascending) {
    m_nSortCol = column;
    m_bSortAsc = ascending;
    // Sections are painted on the viewport, so an update of the header widget itself would not
    // redraw them.
    viewport()->update();
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    // The matching restore keeps pen, brush, font and hint from leaking into the next section; the
    // return above comes before the save, so the two stay paired.
    painter->save();
    const QPalette& pal = palette();
    painter->fillRect(rect, pal.color(QPalette::Button));
    // Item edges: a light top-left, a dark bottom-right, like a raised button.
    painter->setPen(pal.color(QPalette::Light));
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(pal.color(QPalette::Dark));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    // In an item 24 high the margin is 6. The sort column's caption gives up another 18: 12 for
    // the triangle's width and 6 between the two.
    const int offset = rect.height() / 4;
    QRect text = rect.adjusted(offset, 0, -offset, 0);
    if (logicalIndex == m_nSortCol) text.setRight(text.right() - 3 * offset);

    const QVariant alignValue =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole)
                : QVariant();
    // Only the horizontal part of the model's alignment counts, and without one the caption goes
    // left; the vertical place is always the centre.
    const Qt::Alignment horizontal =
        alignValue.isValid() ? Qt::Alignment(alignValue.toInt()) & Qt::AlignHorizontal_Mask
                             : Qt::Alignment(Qt::AlignLeft);
    const QString caption =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()
                : QString();
    painter->setPen(pal.color(QPalette::ButtonText));
    painter->setFont(font());
    // A narrow column may have no room left between the margins; its caption is then not drawn.
    if (text.width() > 0) {
        const QString shown =
            painter->fontMetrics().elidedText(caption, Qt::ElideRight, text.width());
        painter->drawText(text, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }

    if (logicalIndex == m_nSortCol) {
        // The triangle sits in the space taken from the caption on the right.
        const int side = offset;
        const int right = rect.right() - offset;
        const int left = right - 2 * side;
        const int top = rect.top() + (rect.height() - side) / 2;
        const int bottom = top + side;
        const int middle = (left + right) / 2;
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPolygon tri;
        if (m_bSortAsc)
            tri << QPoint(middle, top) << QPoint(right, bottom) << QPoint(left, bottom);
        else
            tri << QPoint(left, top) << QPoint(right, top) << QPoint(middle, bottom);
        painter->setBrush(pal.color(QPalette::Shadow));
        // The fill goes without an outline because the edges get their own colours below.
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(tri);
        // Lit edge on the side facing the light, as on a raised control.
        painter->setPen(QPen(pal.color(QPalette::Light), 1));
        if (m_bSortAsc)
            painter->drawLine(QPoint(right, bottom), QPoint(left, bottom));
        else
            painter->drawLine(QPoint(right, top), QPoint(middle, bottom));
        painter->setPen(QPen(pal.color(QPalette::Highlight), 1));
        if (m_bSortAsc)
            painter->drawLine(QPoint(middle, top), QPoint(right, bottom));
        else
            painter->drawLine(QPoint(left, top), QPoint(middle, bottom));
    }
    painter->restore();
}

} // namespace lumo
