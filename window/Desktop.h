#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>

class QString;
class QWidget;

namespace znatokus {

// Keeps a top-level window off the task bar. Call after winId() and before show().
void KeepOffTaskbar(QWidget &window);

// Holds a fixed-size window as placed whatever the window manager does: a
// minimised, maximised or full-screen window comes straight back, a resized one
// takes its size again, and one that lies partly off its screen moves just
// enough to lie inside the screen's available area. Call before show().
void KeepAsPlaced(QWidget &window);

// The top-left corner that puts `rect` wholly inside `area` by the shortest move;
// its own corner where it lies inside already. A rect larger than the area keeps
// its top-left edge on the area's.
QPoint InsideArea(const QRect &rect, const QRect &area);

// Writes the titles of every window of the program into the legacy WM_NAME in a
// form that reads right in any locale: Qt converts them through the locale,
// and in the C locale sends UTF-8 bytes typed as Latin-1.
void KeepTitlesLegible();

// WM_NAME's value for a title: Latin-1 typed STRING when every character is
// Latin-1, else COMPOUND_TEXT with Cyrillic in ISO 8859-5 ('?' for any other).
struct LegacyText
{
    bool compound;
    QByteArray bytes;
};
LegacyText LegacyTitle(const QString &title);

} // namespace znatokus
