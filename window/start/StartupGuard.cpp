#include "window/start/StartupGuard.h"

#include "window/desktop/Native.h"

#include <QByteArrayList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef Q_OS_UNIX
#include "window/desktop/x11/X11.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace znatokus {

namespace {

QStringList said; // what Qt said while the guard is up
QtMessageHandler passOn = nullptr; // the handler the guard stands in front of
#ifdef Q_OS_UNIX
int terminal = -1; // stderr as the program found it
int heldOutput = -1; // what went to stderr meanwhile
#endif

// The platform Qt tries first.
QByteArray platformAskedFor()
{
    QByteArray name = qgetenv("QT_QPA_PLATFORM").split(';').first();
    if (const qsizetype colon = name.indexOf(':'); colon >= 0)
        name.truncate(colon);
    return name.isEmpty() ? native::defaultPlatform() : name;
}

bool qtSaid(const char *words)
{
    for (const QString &message : said)
        if (message.contains(QLatin1String(words)))
            return true;
    return false;
}

// One sentence for the person at the terminal, naming what is missing.
QByteArray whatIsMissing()
{
    const QByteArray platform = platformAskedFor();
    // Qt tells a plugin it has not from one that found no display only in its warnings.
    if (qtSaid("Could not find the Qt platform plugin"))
        return "the display platform \"" + printable(platform) + "\" that QT_QPA_PLATFORM asks for is not available here";
    if (platform == "xcb") {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            return "no display to open: DISPLAY is not set";
#ifdef Q_OS_UNIX
        bool refused = false;
        x11::displayBeforeQt(&refused);
        if (refused)
            return "no display to open: the X server at DISPLAY=" + printable(display) +
                   " does not let this user in (no valid authorization; see XAUTHORITY)";
#endif
        return "no display to open: no X server answers at DISPLAY=" + printable(display);
    }
    if (platform.startsWith("wayland")) {
        QByteArray display = qgetenv("WAYLAND_DISPLAY");
        if (display.isEmpty())
            display = "wayland-0";
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !display.startsWith('/'))
            return "no display to open: XDG_RUNTIME_DIR is not set, where the Wayland compositor's " +
                   printable(display) + " would be";
        return "no display to open: no Wayland compositor answers at " + printable(display);
    }
    return "no display to open through the platform \"" + printable(platform) + "\"";
}

// Puts back the stderr the program found, and passes on what was held when `passOn`.
void releaseOutput(bool passOn)
{
#ifdef Q_OS_UNIX
    if (terminal < 0)
        return;
    std::fflush(stderr);
    ::dup2(terminal, STDERR_FILENO);
    ::close(terminal);
    terminal = -1;
    if (passOn && ::lseek(heldOutput, 0, SEEK_SET) == 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(heldOutput, chunk, sizeof chunk)) > 0)
            for (ssize_t written = 0, w; written < n; written += w)
                if ((w = ::write(STDERR_FILENO, chunk + written, static_cast<size_t>(n - written))) <= 0)
                    break;
    }
    ::close(heldOutput);
    heldOutput = -1;
#else
    Q_UNUSED(passOn);
#endif
}

// The one line, and the end: nothing else reaches the terminal.
[[noreturn]] void refuse(const QByteArray &sentence)
{
    releaseOutput(false);
    std::fprintf(stderr, "znatokus: %s.\n", sentence.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void hold(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin")))
        refuse(whatIsMissing());
    said.push_back(message);
    if (type == QtFatalMsg)
        releaseOutput(true); // Qt's own business: say what was held, then let it end
    passOn(type, context, message);
}

} // namespace

QByteArray printable(const QByteArray &text)
{
    QByteArray shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\')
            shown += c;
        else
            shown += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    return shown;
}

QByteArray platformRefusal(const QByteArray &asked)
{
#ifdef Q_OS_UNIX
    QByteArrayList names;
    for (const QByteArray &entry : asked.split(';'))
        if (const QByteArray name = entry.split(':').first().trimmed(); !name.isEmpty())
            names << name;
    if (names.isEmpty() && !asked.isEmpty())
        return "QT_QPA_PLATFORM=\"" + printable(asked) + "\" names no display platform";
    // The desktop's own display servers; the others draw on a console's frame buffer, serve
    // the window over the network (vnc listens on a TCP port) or show nothing.
    for (const QByteArray &name : names)
        if (name != "xcb" && !name.startsWith("wayland"))
            return "the display platform \"" + printable(name) +
                   "\" that QT_QPA_PLATFORM asks for is not one a desktop shows the quiz on (xcb or wayland)";
#else
    Q_UNUSED(asked);
#endif
    return {};
}

StartupGuard::StartupGuard()
{
    if (const QByteArray refusal = platformRefusal(qgetenv("QT_QPA_PLATFORM")); !refusal.isEmpty())
        refuse(refusal);
#ifdef Q_OS_UNIX
    // Held in memory, where no file is made: libxcb, Xlib and libwayland write to stderr themselves.
    heldOutput = ::memfd_create("znatokus-startup", MFD_CLOEXEC);
    if (heldOutput >= 0) {
        std::fflush(stderr);
        terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (terminal < 0 || ::dup2(heldOutput, STDERR_FILENO) < 0) {
            ::close(heldOutput);
            heldOutput = -1;
            if (terminal >= 0)
                ::close(terminal);
            terminal = -1;
        }
    }
#endif
    m_previous = passOn = qInstallMessageHandler(hold);
}

StartupGuard::~StartupGuard()
{
    qInstallMessageHandler(m_previous);
    said.clear();
    releaseOutput(true);
}

bool isPrivateFolder(const char *folder)
{
#ifdef Q_OS_UNIX
    struct stat info{};
    return folder[0] == '/' && ::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

RuntimeFolderWhileStarting::RuntimeFolderWhileStarting()
{
#if defined(Q_OS_UNIX) && QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.4 asks once, only to look for flatpak-info in it. It takes a named folder that is
    // there, the user's, 0700 and no link, as it is (its mkdir fails with EEXIST): a private home
    // is such a folder. Not on Wayland, whose socket is looked for in the runtime folder.
    const QByteArray home = qgetenv("HOME");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !qgetenv("QT_QPA_PLATFORM").startsWith("wayland") &&
        !home.isEmpty() && isPrivateFolder(home.constData())) {
        qputenv("XDG_RUNTIME_DIR", home);
        m_lent = true;
    }
#endif
}

// Taken back once the application is made, before the screen reader's bridge starts.
RuntimeFolderWhileStarting::~RuntimeFolderWhileStarting()
{
    if (m_lent)
        qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace znatokus
