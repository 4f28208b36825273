/*
 * Works out the scale the window is drawn at by arithmetic on values handed in, reading neither
 * environment nor display. askedScale multiplies the desktop's factors, with scaleFromResources as
 * fallback, and fittingScale lowers the result until fitsAtScale accepts it or 1 is reached.
 * Factors that do not parse or are not positive count as unset.
 */
#include "window/desktop/Platform.h"

#include <QByteArrayList>

#include <cmath>

namespace znatokus {

namespace {

// Title bar and borders as the desktops we met draw them at scale 1, with some to spare.
constexpr QSize FrameAllowance{16, 48};

} // namespace

double scaleFromResources(const QByteArray &resources)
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

double askedScale(const QByteArray &resources, const QByteArray &scaleFactor, const QByteArray &screenFactors)
{
    bool ok = false;
    double global = scaleFactor.toDouble(&ok);
    if (!ok || global <= 0)
        global = 1.0;
    // "2;1" or "DP-1=2;HDMI-1=1": the first screen's entry.
    QByteArray first = screenFactors.split(';').first();
    if (const qsizetype equals = first.indexOf('='); equals >= 0)
        first = first.mid(equals + 1);
    const double screen = first.toDouble(&ok);
    return global * (ok && screen > 0 ? screen : scaleFromResources(resources));
}

bool fitsAtScale(QSize client, double scale, QSize available)
{
    const QSize outer = client + FrameAllowance;
    return std::ceil(outer.width() * scale) <= available.width() && std::ceil(outer.height() * scale) <= available.height();
}

double fittingScale(QSize client, double asked, QSize available)
{
    if (asked <= 1.0 || fitsAtScale(client, asked, available))
        return asked;
    // A 735x421 client asked at 2.5 on 1600x1200 needs 1878x1173 with its frame; 2 needs 1502x938
    // and is taken. A whole asked scale has just failed, so the search starts one lower.
    double scale = std::floor(asked);
    if (scale == asked)
        --scale;
    while (scale > 1.0 && !fitsAtScale(client, scale, available))
        --scale;
    return scale;
}

} // namespace znatokus
