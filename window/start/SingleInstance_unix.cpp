#include "window/start/SingleInstance.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "window/desktop/x11/X11.h"

namespace znatokus {

namespace {

// The listening socket of the quiz that holds the claim; it goes with the process.
int claim = -1;

// The display this start shows on, written the same way by every start: an X display without
// its screen number, or a Wayland socket within the user's runtime folder.
QByteArray DisplayKey()
{
    QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
        return "x" + display;
    }
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return "wayland" + (wayland.startsWith('/') ? wayland : qgetenv("XDG_RUNTIME_DIR") + "/" + wayland);
    return {};
}

// An abstract socket: a name the kernel keeps for as long as its holder lives, with no file
// to write, and none left behind by a quiz that crashed.
socklen_t Address(sockaddr_un &where, const QByteArray &key)
{
    where = {};
    where.sun_family = AF_UNIX;
    const QByteArray name = ZNATOKUS_APP_ID "/" + QByteArray::number(::getuid()) + "/" + key;
    const size_t length = std::min(static_cast<size_t>(name.size()), sizeof where.sun_path - 1);
    std::memcpy(where.sun_path + 1, name.constData(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// What a launcher hands a start, for the window it shows to end the launcher's busy cursor
// with and to be let to the front by: X's startup id, and Wayland's activation token.
constexpr const char *Launch[] = {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};
// Far above any launcher's; a request longer than this is no request of ours.
constexpr qsizetype MostRequest = 4096;

// `NAME=value` lines of what this start was handed.
QByteArray Request()
{
    QByteArray request;
    for (const char *name : Launch) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty() && !value.contains('\n'))
            request += name + ('=' + value) + '\n';
    }
    return request;
}

QByteArray Value(const QByteArray &request, const char *name)
{
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray &line : request.split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

void ComeForward(QWidget &window, const QByteArray &request)
{
    if (window.isMinimized())
        window.showNormal();
    const QByteArray startup = Value(request, "DESKTOP_STARTUP_ID");
    if (xcb_connection_t *connection = x11::QtConnection()) {
        const auto id = static_cast<xcb_window_t>(window.winId());
        // The launch's own time lets the window manager tell the pupil's double click from
        // a window pushing itself forward, which focus-stealing prevention refuses; a raise of
        // our own before it would be such a push, and the activation raises the window.
        if (const xcb_timestamp_t time = x11::StartupTime(startup)) {
            x11::Activate(connection, id, time);
        } else {
            window.raise();
            window.activateWindow();
        }
        if (!startup.isEmpty())
            x11::SendStartupMessage(connection, x11::Root(connection, id), id, x11::StartupRemoval(startup));
        return;
    }
    // Qt's Wayland window activates with the token it finds in the environment, and drops it.
    const QByteArray token = Value(request, "XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window.raise();
    window.activateWindow();
}

// One second start's request, read as it comes; it comes forward on the close or on silence.
class Asking final : public QObject
{
public:
    Asking(QWidget &window, int fd) : QObject(&window), m_window(window), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Asking::Read);
        // A peer that holds the connection open in silence is not waited on for long.
        QTimer::singleShot(5000, this, &Asking::Done);
        Read();
    }
    ~Asking() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    void Read()
    {
        char chunk[1024];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0 && m_request.size() + n <= MostRequest) {
                m_request.append(chunk, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n != 0)
                m_request.clear(); // too long, or broken off: only the coming forward is sure
            Done();
            return;
        }
    }
    void Done()
    {
        if (m_done)
            return;
        m_done = true;
        m_notifier.setEnabled(false);
        ComeForward(m_window, m_request);
        deleteLater();
    }

    QWidget &m_window;
    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_request;
    bool m_done = false;
};

} // namespace

bool ClaimTheQuiz()
{
    const QByteArray key = DisplayKey();
    if (key.isEmpty())
        return true; // no display: this start cannot show a window, nor raise one
    sockaddr_un where;
    const socklen_t length = Address(where, key);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&where), length) == 0 && ::listen(fd, 8) == 0) {
        claim = fd;
        return true;
    }
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    if (!taken)
        return true;
    // The request goes into the socket's buffer as soon as the connection is queued. Not
    // waited on further: a quiz too busy to take it must not hold this start.
    const QByteArray request = Request();
    bool handed = false;
    const int ask = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (ask >= 0) {
        if (::connect(ask, reinterpret_cast<const sockaddr *>(&where), length) == 0)
            handed = request.isEmpty() ||
                     ::send(ask, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size();
        ::close(ask);
    }
    // Else the launcher's busy cursor is ended here, where no quiz will end it.
    const QByteArray startup = qgetenv("DESKTOP_STARTUP_ID");
    if (!handed && !startup.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY"))
        x11::EndStartup(startup);
    return false;
}

void ComeForwardWhenAsked(QWidget &window)
{
    if (claim < 0)
        return;
    auto *notifier = new QSocketNotifier(claim, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        for (int fd; (fd = ::accept4(claim, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            new Asking(window, fd);
    });
}

} // namespace znatokus
