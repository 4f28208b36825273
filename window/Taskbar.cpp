#include "window/Taskbar.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef ZNATOKUS_HAVE_XCB
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace znatokus {

namespace {

#ifdef ZNATOKUS_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Qt 6.4 never writes _NET_WM_STATE_SKIP_TASKBAR. Written before the window is
// mapped, the state is read by the window manager at map time, and Qt merges its
// own states into what it finds there.
void SkipTaskbarOnX11(QWidget &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window.winId()), state, XCB_ATOM_ATOM,
                        32, 1, &skipTaskbar);
    xcb_flush(connection);
}
#endif

} // namespace

void KeepOffTaskbar(QWidget &window)
{
    window.winId();
#ifdef ZNATOKUS_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        SkipTaskbarOnX11(window);
#endif
#ifdef Q_OS_WIN
    // Windows gives a task-bar button to every unowned top-level window. An owned
    // one gets none and keeps its normal caption with the close box, which
    // WS_EX_TOOLWINDOW would shrink to a tool caption. Qt turns the transient
    // parent into the owner when the window is shown.
    static QWindow *owner = [] {
        auto *hidden = new QWindow;
        hidden->create();
        return hidden;
    }();
    if (QWindow *handle = window.windowHandle())
        handle->setTransientParent(owner);
#endif
}

} // namespace znatokus
