#include "window/SingleInstance.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    // The connection is the whole request. Not waited on: a quiz too busy to take it
    // must not hold this start.
    const int ask = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (ask >= 0) {
        ::connect(ask, reinterpret_cast<const sockaddr *>(&where), length);
        ::close(ask);
    }
    return false;
}

void ComeForwardWhenAsked(QWidget &window)
{
    if (claim < 0)
        return;
    auto *notifier = new QSocketNotifier(claim, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        for (int fd; (fd = ::accept4(claim, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            ::close(fd);
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
}

} // namespace znatokus
