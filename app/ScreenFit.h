#pragma once
// Dialogs that fit a small screen (a 1024x600 netbook in the field): a dialog takes the size
// it wants, but never more than the screen's room less its title bar, and what does not fit
// scrolls above the buttons, which stay in reach.

#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace lumo {

// The room a window has on the screen of `widget` (or the primary screen).
QRect screenRoom(const QWidget* widget);

// Resizes the dialog to `wanted`, within `room` less the window frame's allowance.
void fitDialogToRoom(QDialog& dialog, QSize wanted, const QRect& room);

} // namespace lumo
