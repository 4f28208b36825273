#include "assets/PictureScale.h"

#include <iterator>

QString Pictures::atScale(const QString &path, int scale)
{
    if (scale == 1)
        return path;
    // A picture's path has one dot, before its extension. (Built from what the program calls
    // anyway: each other function of Qt's it calls costs a symbol bound at every start.)
    const char suffix[] = {'@', char('0' + scale), 'x', '.', '\0'};
    QString scaled = path;
    return scaled.replace(QLatin1Char('.'), QLatin1String(suffix));
}

int Pictures::scaleFor(double devicePixelRatio)
{
    // Qt's ratios come from sums and quotients of its own: 2.0000001 is a screen at 200 %.
    constexpr double Slack = 1e-6;
    for (int scale : Scales)
        if (devicePixelRatio <= scale + Slack)
            return scale;
    return *std::rbegin(Scales);
}
