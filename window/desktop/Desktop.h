#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace znatokus {

// Keeps a top-level window off the task bar. Call before show().
void keepOffTaskbar(QWidget &window);

// Holds a fixed-size window as placed whatever the window manager does: a
// minimised, maximised or full-screen window comes straight back, a resized one
// takes its size again, and one that lies partly off its screen moves just
// enough to lie inside the screen's available area. Call before show().
void keepAsPlaced(QWidget &window);

// The top-left corner that puts `rect` wholly inside `area` by the shortest move;
// its own corner where it lies inside already. A rect larger than the area keeps
// its top-left edge on the area's.
QPoint insideArea(const QRect &rect, const QRect &area);

// Keeps the titles of every window of the program readable by the desktop's
// older parts too, in any locale.
void keepTitlesLegible();

} // namespace znatokus
