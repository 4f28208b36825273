#include "window/desktop/LegacyTitle.h"
#include "window/desktop/Native.h"
#include "window/desktop/x11/X11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace znatokus::native {

namespace {

// Tells of every _NET_FRAME_EXTENTS written on one window.
class FrameWatch final : public QObject, public QAbstractNativeEventFilter
{
public:
    FrameWatch(QWidget &window, xcb_atom_t frameExtents, std::function<void(QMargins)> changed)
        : QObject(&window), m_window(window), m_frameExtents(frameExtents), m_changed(std::move(changed))
    {
        qApp->installNativeEventFilter(this);
    }

    ~FrameWatch() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (property->atom != m_frameExtents || !m_window.internalWinId()
            || property->window != static_cast<xcb_window_t>(m_window.internalWinId()))
            return false;
        xcb_connection_t *connection = x11::qtConnection();
        const QByteArray value = connection ? x11::property(connection, property->window, m_frameExtents, XCB_ATOM_CARDINAL)
                                            : QByteArray();
        std::uint32_t extents[4]; // left, right, top, bottom
        if (value.size() == sizeof extents) {
            std::memcpy(extents, value.constData(), sizeof extents);
            m_changed(QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                               static_cast<int>(extents[3])));
        }
        return false;
    }

private:
    QWidget &m_window;
    xcb_atom_t m_frameExtents;
    std::function<void(QMargins)> m_changed;
};

class TitleWriter final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::WinIdChange || type == QEvent::Show || type == QEvent::WindowTitleChange) {
            if (auto *widget = qobject_cast<QWidget *>(watched))
                write(*widget);
        }
        return false;
    }

    // After Qt has written its own: when the native window is made, before it is
    // mapped, and at every new title. Qt converts WM_NAME through the locale, and
    // in the C locale sends UTF-8 bytes typed as Latin-1.
    static void write(QWidget &window)
    {
        if (!window.isWindow() || !window.internalWinId() || !window.windowHandle())
            return;
        xcb_connection_t *connection = x11::qtConnection();
        if (!connection)
            return;
        const LegacyText text = legacyTitle(window.windowHandle()->title());
        const xcb_atom_t type = text.compound ? x11::atom(connection, "COMPOUND_TEXT") : xcb_atom_t{XCB_ATOM_STRING};
        x11::setProperty(connection, static_cast<xcb_window_t>(window.internalWinId()), XCB_ATOM_WM_NAME, type, 8,
                         static_cast<std::uint32_t>(text.bytes.size()), text.bytes.constData());
    }
};

} // namespace

QByteArray defaultPlatform()
{
    return "xcb";
}

Qt::WindowFlags mainWindowType()
{
    // The program's main window, not a dialog of another: X window managers give
    // a dialog without a managed parent their own task-bar rule (mutter lists it
    // whatever its state asks), and Qt can name only its hidden leader window as
    // the parent.
    return Qt::Window;
}

void keepOffTaskbar(QWidget &window)
{
    // Qt 6.4 never writes _NET_WM_STATE_SKIP_TASKBAR. Written before the window is
    // mapped, the state is read by the window manager at map time, and Qt merges its
    // own states into what it finds there.
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection)
        return;
    const xcb_atom_t skipTaskbar = x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (skipTaskbar == XCB_ATOM_NONE)
        return;
    x11::setProperty(connection, static_cast<xcb_window_t>(window.winId()), x11::atom(connection, "_NET_WM_STATE"),
                     XCB_ATOM_ATOM, 32, 1, &skipTaskbar, true);
}

void watchFrame(QWidget &window, std::function<void(QMargins)> changed)
{
    if (xcb_connection_t *connection = x11::qtConnection()) {
        if (const xcb_atom_t frameExtents = x11::atom(connection, "_NET_FRAME_EXTENTS"); frameExtents != XCB_ATOM_NONE)
            new FrameWatch(window, frameExtents, std::move(changed));
    }
}

std::optional<QPoint> clientPlace(QWidget &window)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection || !window.internalWinId())
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto cookie =
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window.internalWinId()), screen->root, 0, 0);
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint place(reply->dst_x, reply->dst_y);
    std::free(reply);
    return place;
}

bool managerHasItNormal(QWidget &window)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection || !window.internalWinId())
        return true;
    // The program has one connection to one server, whose atoms never change.
    static const xcb_atom_t state = x11::atom(connection, "_NET_WM_STATE");
    static const std::array<xcb_atom_t, 4> unwanted{
        x11::atom(connection, "_NET_WM_STATE_HIDDEN"), x11::atom(connection, "_NET_WM_STATE_FULLSCREEN"),
        x11::atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"), x11::atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT")};
    // Read from the server: the window manager writes the state as it acts, and Qt reads it
    // only after the moves and resizes it made then.
    const QByteArray value =
        x11::property(connection, static_cast<xcb_window_t>(window.internalWinId()), state, XCB_ATOM_ATOM);
    const auto *states = reinterpret_cast<const xcb_atom_t *>(value.constData());
    const auto *end = states + static_cast<std::size_t>(value.size()) / sizeof(xcb_atom_t);
    return std::none_of(unwanted.begin(), unwanted.end(), [&](xcb_atom_t atom) {
        return atom != XCB_ATOM_NONE && std::find(states, end, atom) != end;
    });
}

void moveClient(QWidget &window, QPoint device)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection || !window.internalWinId())
        return;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(device.x()), static_cast<std::uint32_t>(device.y())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.internalWinId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
}

void keepTitlesLegible()
{
    static TitleWriter *writer = nullptr;
    if (!writer && x11::qtConnection()) {
        writer = new TitleWriter(qApp);
        qApp->installEventFilter(writer);
        for (QWidget *window : QApplication::topLevelWidgets())
            TitleWriter::write(*window);
    }
}

} // namespace znatokus::native
