#pragma once

#include <QByteArray>
#include <QSize>

namespace znatokus {

// Chooses how Qt reaches the desktop, and at which scale, before QApplication is
// made: through X whenever an X display answers (Xwayland in a Wayland session),
// where the window keeps its place and stays off the task bar; Qt's own choice
// otherwise, and always when one is preset.
void ChoosePlatform();

// The scale Qt takes from an X resource database: Xft.dpi against 96, or 1.
double ScaleFromResources(const QByteArray &resources);

// Whether the window, with room for a window manager's frame, fits an area of
// `available` device pixels when drawn at `scale`.
bool FitsAtScale(QSize client, double scale, QSize available);

} // namespace znatokus
