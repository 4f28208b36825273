#pragma once

// What the window asks of the platform beneath Qt. Each platform answers in files of its
// own, which CMake picks: DesktopX11.cpp and FontsLinux.cpp, or DesktopWindows.cpp.

#include <QByteArray>
#include <QSize>
#include <Qt>

#include <functional>
#include <optional>

class QWidget;

namespace znatokus::native {

// The kind of top-level window the quiz's main window is made as, before its hints.
Qt::WindowFlags MainWindowType();

// Keeps `window` off the task bar; its native window exists and is not shown yet.
void KeepOffTaskbar(QWidget &window);

// Calls `changed` whenever the window manager tells anew how large `window`'s frame is,
// which Qt passes on to no widget. Lasts as long as the window.
void WatchFrame(QWidget &window, std::function<void()> changed);

// Keeps the legacy title of every window of the program readable where the platform has one.
void KeepTitlesLegible();

// What an X display tells before Qt opens it: its resources and the first screen's work area.
struct XDisplay
{
    QByteArray resources;
    QSize available;
};
// None when no X display answers.
std::optional<XDisplay> OpenXDisplay();

// Makes the program's own font configuration the current one; false where there is none to set.
bool UseOwnFontConfiguration();

} // namespace znatokus::native
