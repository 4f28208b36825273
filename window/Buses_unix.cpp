#include "window/Buses.h"

#include "window/BusProbe.h"
#include "window/BusRelay.h"
#include "window/StartupGuard.h"
#include "window/X11.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace znatokus {

namespace {

using namespace std::chrono_literals;

// An address libdbus refuses at once, without a connection, a file or a process:
// the bus Qt would otherwise reach (or start) is taken from it this way.
constexpr char NoBus[] = "disabled:";
// A healthy bus answers within milliseconds; a second spares a loaded machine.
constexpr auto Patience = 1000ms;

// A bus as probed: the address it was looked for at, and what it did.
struct Probed
{
    QByteArray address;
    BusAnswer answer = BusAnswer::Absent;
    QByteArray reached;       // the entry that answered
    QByteArray accessibility; // the accessibility bus it hands out (the session bus only)
};

Probed probed(const QByteArray &address, bool askAccessibility = false)
{
    Probed bus;
    bus.address = address;
    if (address.isEmpty())
        return bus;
    BusProbe probe(Patience);
    bus.answer = probe.probe(address, askAccessibility);
    bus.reached = probe.reached();
    bus.accessibility = probe.accessibilityBus();
    return bus;
}

// What Qt is told: each variable left alone (empty), set to a bus that answered, or NoBus.
struct Plan
{
    QByteArray session;
    QByteArray accessibility;
    QByteArray silent; // the first silent bus, for the one line on stderr
};

// The policy: Qt may use a bus only where it answered; where a session bus does not, none is
// reached or started; where an accessibility bus Qt would look for is silent, Qt looks for
// none. Without a session bus Qt would not look at the root window, so it is told of it.
Plan plan(const Probed &session, const Probed &preset, const QList<Probed> &candidates)
{
    Plan chosen;
    const auto isSilent = [&](const Probed &bus, const char *what) {
        if (bus.answer != BusAnswer::Silent)
            return false;
        if (chosen.silent.isEmpty())
            chosen.silent = what + (" (" + printable(bus.address) + ")");
        return true;
    };
    chosen.session = session.answer == BusAnswer::Answers ? session.reached : QByteArray(NoBus);
    isSilent(session, "the session bus");
    if (!preset.address.isEmpty()) {
        chosen.accessibility = isSilent(preset, "the accessibility bus") ? QByteArray(NoBus) : preset.reached;
        return chosen;
    }
    for (const Probed &candidate : candidates)
        if (isSilent(candidate, "the accessibility bus")) {
            chosen.accessibility = NoBus;
            return chosen;
        }
    if (session.answer != BusAnswer::Answers && !candidates.isEmpty() && candidates.last().answer == BusAnswer::Answers)
        chosen.accessibility = candidates.last().reached;
    return chosen;
}

// The session bus as libdbus would find it, short of starting one.
QByteArray sessionBusAddress()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info{};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_uid == ::geteuid())
        return "unix:path=" + runtime + "/bus";
    return {};
}

// Qt asks for the runtime folder while it starts and makes /tmp/runtime-<user> when none is
// named. A session without the variable may still have the folder that logind keeps.
void nameRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const std::string folder = "/run/user/" + std::to_string(::geteuid());
    if (isPrivateFolder(folder.c_str()))
        qputenv("XDG_RUNTIME_DIR", QByteArray(folder.c_str()));
}

} // namespace

void prepareBuses()
{
    nameRuntimeFolder();
    const Probed session = probed(sessionBusAddress(), true);
    const Probed preset = probed(qgetenv("AT_SPI_BUS_ADDRESS"));
    QList<Probed> candidates;
    if (preset.address.isEmpty()) {
        // Where Qt looks without the variable: the bus the session bus offers, then the root window's.
        if (session.answer == BusAnswer::Answers && !session.accessibility.isEmpty())
            candidates << probed(session.accessibility);
        const auto &display = qgetenv("QT_QPA_PLATFORM").startsWith("xcb") ? x11::displayBeforeQt() : std::nullopt;
        if (display && !display->accessibilityBus.isEmpty())
            candidates << probed(display->accessibilityBus);
    }
    const Plan chosen = plan(session, preset, candidates);

    // Lives as long as the program: Qt's connections last until its end.
    static auto *relay = new BusRelay(Patience);
    const auto through = [](const QByteArray &bus, const char *what, const QByteArray &address) {
        if (bus.isEmpty() || bus == NoBus)
            return bus;
        const QByteArray relayed = relay->relay(bus, what + (" (" + printable(address) + ")"));
        return relayed.isEmpty() ? bus : relayed;
    };
    qputenv("DBUS_SESSION_BUS_ADDRESS", through(chosen.session, "the session bus", session.address));
    if (!chosen.accessibility.isEmpty())
        qputenv("AT_SPI_BUS_ADDRESS", through(chosen.accessibility, "the accessibility bus", chosen.accessibility));
    relay->start();

    if (!chosen.silent.isEmpty())
        std::fprintf(stderr, "znatokus: %s does not answer; the screen reader is left out of this run.\n",
                     chosen.silent.constData());
}

} // namespace znatokus
