#include "window/Platform.h"

#include "window/Form1.h"
#include "window/Native.h"

#include <QGuiApplication>

#include <cmath>

namespace znatokus {

namespace {

// Title bar and borders as the desktops we met draw them at scale 1, with some to spare.
constexpr QSize FrameAllowance{16, 48};

} // namespace

double ScaleFromResources(const QByteArray &resources)
{
    for (const QByteArray &line : resources.split('\n')) {
        if (!line.startsWith("Xft.dpi:"))
            continue;
        bool ok = false;
        const double dpi = line.mid(8).trimmed().toDouble(&ok);
        if (ok && dpi > 0)
            return dpi / 96.0;
    }
    return 1.0;
}

bool FitsAtScale(QSize client, double scale, QSize available)
{
    const QSize outer = client + FrameAllowance;
    return std::ceil(outer.width() * scale) <= available.width() && std::ceil(outer.height() * scale) <= available.height();
}

void ChoosePlatform()
{
    const QByteArray preset = qgetenv("QT_QPA_PLATFORM");
    if (!preset.isEmpty() && !preset.startsWith("xcb"))
        return;
    const std::optional<native::XDisplay> display = native::OpenXDisplay();
    if (!display)
        return;
    if (preset.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt scales by Xft.dpi, fractions included. Where that would make the window
    // larger than the screen (144 dpi on a 1024x768 projector), whole pixels of the
    // next scale down keep it whole; where it fits, Qt's own scale stays.
    const double scale = ScaleFromResources(display->resources);
    const QSize client(PixelsFromTwips(ClientWidth), PixelsFromTwips(ClientHeight));
    if (!display->available.isEmpty() && !FitsAtScale(client, scale, display->available))
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
}

} // namespace znatokus
