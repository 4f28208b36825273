#include "assets/Pictures.h"

#include <iterator>

QStringList Pictures::All()
{
    return {Icon, Title, Computer, Side, ToolboxTextBox, ToolboxLabel, ToolboxPictureBox, ToolboxCommandButton};
}

QStringList Pictures::Scaled()
{
    return {Title, Computer, Side, ToolboxTextBox, ToolboxLabel, ToolboxPictureBox, ToolboxCommandButton};
}

QString Pictures::AtScale(const QString &path, int scale)
{
    if (scale == 1)
        return path;
    QString scaled = path;
    return scaled.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
}

int Pictures::ScaleFor(double devicePixelRatio)
{
    // Qt's ratios come from sums and quotients of its own: 2.0000001 is a screen at 200 %.
    constexpr double Slack = 1e-6;
    for (int scale : Scales)
        if (devicePixelRatio <= scale + Slack)
            return scale;
    return *std::rbegin(Scales);
}
