#include "app/ScreenFit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace lumo {
namespace {

// A title bar and the frame's edges, which the dialog's own size does not count.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

} // namespace

QRect screenRoom(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 600);
}

void fitDialogToRoom(QDialog& dialog, QSize wanted, const QRect& room) {
    const QSize most(std::max(200, room.width() - kFrameWidth),
                     std::max(200, room.height() - kFrameHeight));
    dialog.resize(wanted.boundedTo(most));
}

} // namespace lumo
