#include "window/start/SingleInstance.h"
#include "window/start/StartupGuard.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "window/desktop/x11/X11.h"

namespace znatokus {

namespace {

using namespace std::chrono_literals;

// The listening socket of the quiz that holds the claim; it goes with the process, and so does
// the lock that makes a socket in the runtime folder the claim's.
int claim = -1;
int claimLock = -1;

// The display this start shows on, written the same way by every start: an X display without
// its screen number ("unix:" is the local one), or a Wayland socket within the runtime folder.
QByteArray displayKey()
{
    QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
        if (display.startsWith("unix:"))
            display.remove(0, 4);
        return "x" + display;
    }
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return "wayland" + (wayland.startsWith('/') ? wayland : qgetenv("XDG_RUNTIME_DIR") + "/" + wayland);
    return {};
}

// Whether the other end of a connected socket runs as this user; the kernel tells, the peer
// cannot lie about it.
bool sameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

// The session's runtime folder when it is what it must be: this user's, for this user alone, and
// no link. None of another user can then bind, connect or lock there.
QByteArray runtimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    return !folder.isEmpty() && isPrivateFolder(folder.constData()) ? folder : QByteArray();
}

struct Place
{
    sockaddr_un address{};
    socklen_t length = 0;
    QByteArray lock; // the lock file's path; empty for an abstract name
};

// A socket file in the runtime folder where there is one: only this user can reach it. Else an
// abstract name, which anyone may take first, and whose holder is therefore asked who it is.
Place where(const QByteArray &key)
{
    Place place;
    place.address.sun_family = AF_UNIX;
    const QByteArray folder = runtimeFolder();
    const QByteArray file = folder + "/" ZNATOKUS_APP_ID ".quiz-" +
                            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    if (!folder.isEmpty() && static_cast<size_t>(file.size()) < sizeof place.address.sun_path) {
        std::memcpy(place.address.sun_path, file.constData(), static_cast<size_t>(file.size()));
        place.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + file.size() + 1);
        place.lock = file + ".lock";
        return place;
    }
    // With no file to write, and none left behind by a quiz that crashed.
    const QByteArray name = ZNATOKUS_APP_ID "/" + QByteArray::number(::geteuid()) + "/" + key;
    const size_t length = std::min(static_cast<size_t>(name.size()), sizeof place.address.sun_path - 1);
    std::memcpy(place.address.sun_path + 1, name.constData(), length);
    place.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return place;
}

const sockaddr *address(const Place &place)
{
    return reinterpret_cast<const sockaddr *>(&place.address);
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Listens at `place`, keeping the socket as the claim; else the error that kept it from it.
int listen(const Place &place)
{
    const int fd = newSocket();
    if (fd < 0)
        return errno;
    if (::bind(fd, address(place), place.length) == 0 && ::listen(fd, 8) == 0) {
        claim = fd;
        return 0;
    }
    const int error = errno;
    ::close(fd);
    return error;
}

// What a launcher hands a start, for the window it shows to end the launcher's busy cursor
// with and to be let to the front by: X's startup id, and Wayland's activation token.
constexpr const char *Launch[] = {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};
// Far above any launcher's; a request longer than this is no request of ours.
constexpr qsizetype MostRequest = 4096;
// Each value's share of a request, with its name: a longer one is no launcher's and is left out,
// so that it cannot cost the start the other.
constexpr qsizetype MostValue = MostRequest / qsizetype(std::size(Launch)) - 32;

// `NAME=value` lines of what this start was handed.
QByteArray request()
{
    QByteArray request;
    for (const char *name : Launch) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty() && value.size() <= MostValue && !value.contains('\n'))
            request += name + ('=' + value) + '\n';
    }
    return request;
}

QByteArray value(const QByteArray &request, const char *name)
{
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray &line : request.split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

enum class Holder { Ours, Busy, Stranger, Silent };

// Connects to the quiz holding `place`; `ask` keeps the connection only where the holder is
// ours. The holder binds and then listens at once: a refusal lasts no longer than that, unless
// it is no quiz.
Holder reach(const Place &place, int &ask)
{
    for (auto tried = 0ms; tried < 500ms; tried += 10ms) {
        ask = newSocket();
        if (ask < 0)
            return Holder::Silent;
        const int error = ::connect(ask, address(place), place.length) == 0 ? 0 : errno;
        if (error == 0 && sameUser(ask))
            return Holder::Ours;
        ::close(ask); // nothing of the pupil's goes to another user
        ask = -1;
        if (error == 0)
            return Holder::Stranger;
        if (error == EAGAIN)
            return Holder::Busy;
        if (error != ECONNREFUSED && error != ENOENT)
            return Holder::Silent;
        std::this_thread::sleep_for(10ms);
    }
    return Holder::Silent;
}

// Hands this start's request to the quiz on `ask`, and closes it; false where it did not go.
// The request goes into the socket's buffer as soon as the connection is queued. Not waited on
// further: a quiz too busy to take it must not hold this start.
bool hand(int ask)
{
    const QByteArray message = request();
    const bool handed = message.isEmpty() ||
                        ::send(ask, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL) == message.size();
    ::close(ask);
    return handed;
}

// A second start that shows no window ends the launcher's busy cursor itself where no quiz will.
void endLaunch()
{
    const QByteArray startup = qgetenv("DESKTOP_STARTUP_ID");
    if (!startup.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY"))
        x11::endStartup(startup);
}

// The claim by a socket file: the lock says whose it is, so that a file left by a quiz that
// crashed is replaced, and two starts at once do not both take it.
bool claimInFolder(const Place &place)
{
    const int lock = ::open(place.lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return true;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        claimLock = lock;
        ::unlink(place.address.sun_path);
        listen(place);
        return true;
    }
    ::close(lock);
    int ask = -1;
    switch (reach(place, ask)) {
    case Holder::Ours:
        if (!hand(ask))
            endLaunch();
        return false;
    case Holder::Busy:
        // Only this user can lock in this folder: the holder is a quiz of the pupil's, too busy
        // (or stopped) to take a connection in.
        endLaunch();
        return false;
    case Holder::Stranger:
    case Holder::Silent:
        break;
    }
    return true; // a holder that cannot be reached is no quiz the pupil can be shown
}

bool claimByName(const Place &place)
{
    if (listen(place) != EADDRINUSE)
        return true;
    int ask = -1;
    if (reach(place, ask) == Holder::Ours) {
        if (!hand(ask))
            endLaunch();
        return false;
    }
    std::fputs("znatokus: another program holds the name by which this user's running quiz is found on this "
               "display, so this quiz starts on its own.\n",
               stderr);
    return true;
}

// How many requests are read at once, how many connections are taken in at one turn of the
// event loop and in one second (a pupil starts a few times a minute; a flood beyond that waits
// in the queue, and then finds it full), how long the quiz waits between two comings forward,
// and how long it takes no connection in when it has no file descriptor left for one.
constexpr int MostAtOnce = 8;
constexpr int MostPerTurn = 32;
constexpr int MostPerSecond = 200;
constexpr auto ForwardGap = 250ms;
constexpr auto OutOfFiles = 200ms;

// Brings the window to the front for the requests of later starts, at most once a gap: a
// double click starts twice, a loop of starts must not keep the desktop busy.
class Forward final : public QObject
{
public:
    explicit Forward(QWidget &window) : QObject(&window), m_window(window)
    {
        m_gap.setSingleShot(true);
        m_gap.setInterval(ForwardGap);
        connect(&m_gap, &QTimer::timeout, this, [this] {
            if (m_waiting)
                now();
        });
    }

    void ask(const QByteArray &request)
    {
        m_request = request;
        const QByteArray startup = value(request, "DESKTOP_STARTUP_ID");
        // As many as were taken in during the gap, which the door bounds.
        if (!startup.isEmpty() && !m_launches.contains(startup))
            m_launches.append(startup);
        m_waiting = true;
        if (!m_gap.isActive())
            now();
    }

private:
    void now()
    {
        m_waiting = false;
        m_gap.start();
        comeForward();
    }

    void comeForward()
    {
        QWidget &window = m_window;
        if (window.isMinimized())
            window.showNormal();
        if (xcb_connection_t *connection = x11::qtConnection()) {
            const auto id = static_cast<xcb_window_t>(window.winId());
            // The launch's own time lets the window manager tell the pupil's double click from
            // a window pushing itself forward, which focus-stealing prevention refuses; a raise
            // of our own before it would be such a push, and the activation raises the window.
            // A time after the server's now is no click's.
            xcb_timestamp_t time = x11::startupTime(value(m_request, "DESKTOP_STARTUP_ID"));
            const xcb_timestamp_t now = time ? x11::serverTime() : 0;
            if (time && now && x11::later(time, now))
                time = now;
            if (time && now) {
                x11::activate(connection, id, time);
            } else {
                window.raise();
                window.activateWindow();
            }
            const xcb_window_t root = x11::root(connection, id);
            for (const QByteArray &startup : std::as_const(m_launches))
                x11::sendStartupMessage(connection, root, id, x11::startupRemoval(startup));
            m_launches.clear();
            return;
        }
        // Qt's Wayland window activates with the token it finds in the environment, and drops it.
        const QByteArray token = value(m_request, "XDG_ACTIVATION_TOKEN");
        if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            qputenv("XDG_ACTIVATION_TOKEN", token);
        window.raise();
        window.activateWindow();
    }

    QWidget &m_window;
    QTimer m_gap;
    bool m_waiting = false;
    QByteArray m_request;
    QByteArrayList m_launches;
};

class Door;

// One second start's request, read as it comes; it is done on the close or on silence.
class Asking final : public QObject
{
public:
    Asking(Door &door, int fd);
    ~Asking() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    void read();
    void done();

    Door &m_door;
    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_request;
    bool m_done = false;
};

// The claim's listening socket: takes in the pupil's own starts, a few at a time, and shuts
// every other user's out before reading a byte.
class Door final : public QObject
{
public:
    Door(QWidget &window, int fd) : QObject(&window), m_forward(new Forward(window)), m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Door::takeIn);
        m_pause.setSingleShot(true);
        connect(&m_pause, &QTimer::timeout, this, &Door::open);
        m_second.setSingleShot(true);
        m_second.setInterval(1s);
        connect(&m_second, &QTimer::timeout, this, [this] {
            m_taken = 0;
            open();
        });
    }

    void answered(const QByteArray &request)
    {
        --m_reading;
        m_forward->ask(request);
        open();
    }

private:
    // The rest wait in the queue meanwhile.
    bool shut() const { return m_pause.isActive() || m_reading >= MostAtOnce || m_taken >= MostPerSecond; }
    void open() { m_notifier.setEnabled(!shut()); }

    void takeIn()
    {
        for (int turn = 0; turn < MostPerTurn; ++turn) {
            if (shut()) {
                m_notifier.setEnabled(false);
                return;
            }
            const int fd = ::accept4(m_notifier.socket(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // The connection stays queued, and the socket ready: it would be tried again at once.
                    m_notifier.setEnabled(false);
                    m_pause.start(OutOfFiles);
                }
                return;
            }
            if (!m_second.isActive())
                m_second.start();
            ++m_taken;
            if (!sameUser(fd)) {
                ::close(fd);
                continue;
            }
            ++m_reading;
            new Asking(*this, fd);
        }
    }

    Forward *m_forward;
    QSocketNotifier m_notifier;
    QTimer m_pause;
    QTimer m_second;
    int m_reading = 0;
    int m_taken = 0;
};

Asking::Asking(Door &door, int fd) : QObject(&door), m_door(door), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &Asking::read);
    // A peer that holds the connection open in silence is not waited on for long.
    QTimer::singleShot(5000, this, &Asking::done);
    read();
}

void Asking::read()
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
        done();
        return;
    }
}

void Asking::done()
{
    if (m_done)
        return;
    m_done = true;
    m_notifier.setEnabled(false);
    m_door.answered(m_request);
    deleteLater();
}

} // namespace

bool claimTheQuiz()
{
    const QByteArray key = displayKey();
    if (key.isEmpty())
        return true; // no display: this start cannot show a window, nor raise one
    const Place place = where(key);
    return place.lock.isEmpty() ? claimByName(place) : claimInFolder(place);
}

void comeForwardWhenAsked(QWidget &window)
{
    if (claim >= 0)
        new Door(window, claim);
}

} // namespace znatokus
