#include "window/desktop/ClientArea.h"
#include "window/desktop/Platform.h"
#include "window/desktop/x11/X11.h"

#include <QtGlobal>

namespace znatokus {

void choosePlatform()
{
    const QByteArray preset = qgetenv("QT_QPA_PLATFORM");
    if (!preset.isEmpty() && !preset.startsWith("xcb"))
        return;
    // The same connection's findings as the buses' step reads, of the screen DISPLAY names.
    const std::optional<x11::DisplayBeforeQt> &display = x11::displayBeforeQt();
    if (!display)
        return;
    if (preset.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt would scale by what the desktop asks, fractions included, however large the
    // window comes out (192 dpi on a 1024x768 projector). Where that does not fit, the
    // scale is ours alone: Qt's per-screen scaling off and one factor for everything.
    const double asked = askedScale(display->resources, qgetenv("QT_SCALE_FACTOR"), qgetenv("QT_SCREEN_SCALE_FACTORS"));
    const QSize client(pixelsFromTwips(ClientWidth), pixelsFromTwips(ClientHeight));
    const double scale = display->available.isEmpty() ? asked : fittingScale(client, asked, display->available);
    if (scale == asked)
        return;
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

} // namespace znatokus
