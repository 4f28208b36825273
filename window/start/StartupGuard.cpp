#include "window/start/StartupGuard.h"

#include "window/desktop/Native.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace znatokus {

namespace {

struct Held
{
    QtMsgType type;
    QByteArray category;
    QString message;
};

std::vector<Held> held;

QByteArray PlatformAskedFor()
{
    QByteArray name = qgetenv("QT_QPA_PLATFORM").split(';').first();
    if (const qsizetype colon = name.indexOf(':'); colon >= 0)
        name.truncate(colon);
    return name.isEmpty() ? native::DefaultPlatform() : name;
}

bool Said(const char *words)
{
    for (const Held &message : held)
        if (message.message.contains(QLatin1String(words)))
            return true;
    return false;
}

// One sentence for the person at the terminal, naming what is missing.
QByteArray WhatIsMissing()
{
    const QByteArray platform = PlatformAskedFor();
    // Qt tells a plugin it has not from one that found no display only in its warnings.
    if (Said("Could not find the Qt platform plugin"))
        return "the display platform \"" + platform + "\" that QT_QPA_PLATFORM asks for is not available here";
    if (platform == "xcb") {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            return "no display to open: DISPLAY is not set";
        return "no display to open: no X server answers at DISPLAY=" + display;
    }
    if (platform.startsWith("wayland")) {
        QByteArray display = qgetenv("WAYLAND_DISPLAY");
        if (display.isEmpty())
            display = "wayland-0";
        return "no display to open: no Wayland compositor answers at " + display;
    }
    return "no display to open through the platform \"" + platform + "\"";
}

void Hold(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "znatokus: %s.\n", WhatIsMissing().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.push_back({type, context.category, message});
    if (type == QtFatalMsg) {
        // Any other fatal message is Qt's own business: say what was held, then let it end.
        qInstallMessageHandler(nullptr);
        for (const Held &earlier : held)
            std::fprintf(stderr, "%s\n", qPrintable(earlier.message));
        std::abort();
    }
}

} // namespace

StartupGuard::StartupGuard() : m_previous(qInstallMessageHandler(Hold)) {}

StartupGuard::~StartupGuard()
{
    qInstallMessageHandler(m_previous);
    for (const Held &message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (m_previous)
            m_previous(message.type, context, message.message);
        else
            qt_message_output(message.type, context, message.message);
    }
    held.clear();
}

} // namespace znatokus
