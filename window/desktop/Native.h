#pragma once

// What the window asks of the platform beneath Qt. Each platform answers in a folder of its
// own beneath this one, which CMake picks: x11/ or windows/.

#include <QByteArray>
#include <QMargins>
#include <QPoint>
#include <Qt>

#include <functional>
#include <optional>

class QWidget;

namespace znatokus::native {

// The platform plugin Qt takes when QT_QPA_PLATFORM names none.
QByteArray defaultPlatform();

// The kind of top-level window the quiz's main window is made as, before its hints.
Qt::WindowFlags mainWindowType();

// Keeps `window` off the task bar; its native window exists and is not shown yet.
void keepOffTaskbar(QWidget &window);

// Calls `changed` with the frame's widths in device pixels whenever the window manager
// tells anew how large `window`'s frame is, which Qt passes on to no widget (it keeps the
// frame it saw at the last move or resize). Lasts as long as the window.
void watchFrame(QWidget &window, std::function<void(QMargins)> changed);

// Where the window server has the client area's top-left corner, in device pixels, and a
// move there that bypasses Qt: some window managers bring a window back from full screen
// elsewhere without telling Qt, which then takes a move to the old place for no move at all.
// None, and nothing done, where Qt always knows the place.
std::optional<QPoint> clientPlace(QWidget &window);
void moveClient(QWidget &window, QPoint device);

// Whether the window manager's own record of the window's state has it normal: neither
// minimised, maximised nor full screen. A window manager resizes and moves a window before
// Qt hears of the state that made it do so; where Qt hears at once, Qt's state decides.
bool managerHasItNormal(QWidget &window);

// Keeps the legacy title of every window of the program readable where the platform has one.
void keepTitlesLegible();

// Makes the program's own font configuration the current one; false where there is none to set.
bool useOwnFontConfiguration();

} // namespace znatokus::native
