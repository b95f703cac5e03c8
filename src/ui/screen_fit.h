#pragma once
// Where a top-level window opens: inside its screen's available area, frame included, at the
// size it wants where that fits and as large as fits otherwise.

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace lumaskop {

// The client size a window opens with on a screen area when its frame adds frame_extra: the
// wanted size where it fits, otherwise as large as fits (the controls then scroll).
QSize fitted_client_size(QSize client, QSize frame_extra, const QRect& screen_area);

// Where the frame (title bar included) of a window of the given frame size goes on a screen
// area: centred, and at the area's left or top edge along an axis where it does not fit.
QPoint initial_frame_position(QSize frame, const QRect& screen_area);

// What the frame of window adds to its size before the window system has framed it: the
// style's title bar and borders.
QSize estimated_frame_extra(const QWidget& window);

// Sizes a window that is not shown yet to wanted (its client size) within screen's available
// area, centred there, and lets the user make it as small as least (within a smaller screen,
// smaller still) and larger freely.
void open_inside_screen(QWidget& window, QSize wanted, QSize least, const QScreen* screen);

// Once the window system has framed a shown window: brings the window, its real frame
// included, inside its screen's available area where it reaches beyond it. Returns whether it
// moved or shrank the window.
bool keep_frame_inside_screen(QWidget& window, QSize least);

}  // namespace lumaskop
