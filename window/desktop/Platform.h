#pragma once

#include <QByteArray>
#include <QSize>

namespace znatokus {

// Chooses how Qt reaches the desktop, and at which scale, before QApplication is
// made: through X whenever an X display answers (Xwayland in a Wayland session),
// where the window keeps its place and stays off the task bar; Qt's own choice
// otherwise, and always when one is preset. Each platform's folder has its own.
void choosePlatform();

// The scale Qt takes from an X resource database: Xft.dpi against 96, or 1.
double scaleFromResources(const QByteArray &resources);

// The scale the desktop asks of Qt for the first screen: QT_SCALE_FACTOR times
// the screen's own, from QT_SCREEN_SCALE_FACTORS where set, else from Xft.dpi.
double askedScale(const QByteArray &resources, const QByteArray &scaleFactor, const QByteArray &screenFactors);

// Whether the window, with room for a window manager's frame, fits an area of
// `available` device pixels when drawn at `scale`.
bool fitsAtScale(QSize client, double scale, QSize available);

// The scale to draw at: the asked one where the window fits (or where it is 1 or
// less), else the largest whole scale below it that fits, and never below 1.
double fittingScale(QSize client, double asked, QSize available);

} // namespace znatokus
