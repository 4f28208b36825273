#include "window/Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#ifdef ZNATOKUS_HAVE_XCB
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

#include <algorithm>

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

namespace {

constexpr Qt::WindowStates Unwanted = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Where windows have places on a screen of real size: not Wayland, which keeps
// places to itself, nor Qt's offscreen platform.
bool Placeable()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows");
}

// Window managers may minimise a window that asks for no minimise button, and
// with no task-bar entry a pupil could not get it back; none is left to resize,
// maximise or move it off its screen either.
class Keeper final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit Keeper(QWidget &window) : QObject(&window), m_window(window)
    {
#ifdef ZNATOKUS_HAVE_XCB
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
                m_frameExtents = Atom(x11->connection(), "_NET_FRAME_EXTENTS");
                qApp->installNativeEventFilter(this);
            }
        }
#endif
    }

    ~Keeper() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    // The window manager may tell the frame's size after the last move it makes, and
    // Qt passes that on to no widget: looked at again, the frame may reach off screen.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
#ifdef ZNATOKUS_HAVE_XCB
        if (type != "xcb_generic_event_t" || m_frameExtents == XCB_ATOM_NONE)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (property->atom == m_frameExtents && m_window.internalWinId()
            && property->window == static_cast<xcb_window_t>(m_window.internalWinId()))
            Later([this] { KeepOnScreen(); });
#else
        Q_UNUSED(type);
        Q_UNUSED(message);
#endif
        return false;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (m_window.windowState() & Unwanted) {
                m_restoring = true;
                Later([this] { Restore(); });
            } else if (m_restoring) {
                // Back from full screen some window managers drop the place it had.
                m_restoring = false;
                Later([this] { PutBack(); });
            }
            break;
        case QEvent::Resize:
            if (Normal() && m_window.size() != m_window.minimumSize() && m_window.minimumSize() == m_window.maximumSize())
                Later([this] { m_window.resize(m_window.minimumSize()); });
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Show:
            if (Normal() && m_window.size() == m_window.minimumSize())
                m_normal = m_window.geometry();
            Later([this] { KeepOnScreen(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Out of the event that told of the change: the platform window is settled by then.
    template <typename F> void Later(F f) { QMetaObject::invokeMethod(this, f, Qt::QueuedConnection); }

    bool Normal() const { return m_window.isVisible() && !(m_window.windowState() & Unwanted) && !m_restoring; }

    void Restore()
    {
        if (!(m_window.windowState() & Unwanted))
            return;
        // Mapped again, an iconic X window is the window manager's to show; the
        // activation request brings it to the front on the others.
        m_window.setWindowState(m_window.windowState() & ~Unwanted);
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }

    void PutBack()
    {
        if (m_normal.isValid() && m_window.geometry() != m_normal)
            m_window.setGeometry(m_normal);
    }

    void KeepOnScreen()
    {
        if (!Normal() || !Placeable())
            return;
        const QScreen *screen = m_window.screen();
        if (!screen)
            return;
        const QRect frame = m_window.frameGeometry();
        const QPoint shift = InsideArea(frame, screen->availableGeometry()) - frame.topLeft();
        // Moved by its client area, whose place every window manager reads.
        if (!shift.isNull())
            m_window.setGeometry(m_window.geometry().translated(shift));
    }

    QWidget &m_window;
    QRect m_normal;         // the client area as last seen in the normal state
    bool m_restoring = false;
#ifdef ZNATOKUS_HAVE_XCB
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
#endif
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
                Write(*widget);
        }
        return false;
    }

    // After Qt has written its own: when the native window is made, before it is
    // mapped, and at every new title.
    static void Write(QWidget &window)
    {
        if (!window.isWindow() || !window.internalWinId() || !window.windowHandle())
            return;
#ifdef ZNATOKUS_HAVE_XCB
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        xcb_connection_t *connection = x11->connection();
        const LegacyText text = LegacyTitle(window.windowHandle()->title());
        const xcb_atom_t type = text.compound ? Atom(connection, "COMPOUND_TEXT") : xcb_atom_t{XCB_ATOM_STRING};
        if (type == XCB_ATOM_NONE)
            return;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.internalWinId()),
                            XCB_ATOM_WM_NAME, type, 8, static_cast<std::uint32_t>(text.bytes.size()), text.bytes.constData());
        xcb_flush(connection);
#else
        Q_UNUSED(window);
#endif
    }
};

// ISO 8859-5 holds the Russian alphabet and a little more in its upper half.
char Iso8859Cyrillic(char16_t c)
{
    if (c >= 0x0401 && c <= 0x045F && c != 0x040D && c != 0x0450 && c != 0x045D)
        return static_cast<char>(c - 0x0360);
    if (c == 0x2116) // numero sign
        return static_cast<char>(0xF0);
    return 0;
}

} // namespace

void KeepAsPlaced(QWidget &window)
{
    window.installEventFilter(new Keeper(window));
    if (!Placeable())
        return;
    // Before show() the place is the client area's; its frame is not known yet
    // and is seen to once the window manager has framed it.
    if (const QScreen *screen = QGuiApplication::screenAt(window.geometry().topLeft())) {
        const QRect client = window.geometry();
        const QPoint inside = InsideArea(client, screen->availableGeometry());
        if (inside != client.topLeft())
            window.setGeometry(QRect(inside, client.size()));
    }
}

QPoint InsideArea(const QRect &rect, const QRect &area)
{
    const int x = std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width()));
    const int y = std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height()));
    return {x, y};
}

void KeepTitlesLegible()
{
    static TitleWriter *writer = nullptr;
    if (!writer && QGuiApplication::platformName() == QLatin1String("xcb")) {
        writer = new TitleWriter(qApp);
        qApp->installEventFilter(writer);
        for (QWidget *window : QApplication::topLevelWidgets())
            TitleWriter::Write(*window);
    }
}

LegacyText LegacyTitle(const QString &title)
{
    const bool latin1 = std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1)
        return {false, title.toLatin1()};
    // Compound text starts with ASCII on the left and Latin-1's upper half on the
    // right; an escape sequence switches the right half to another set.
    enum class Right { Latin1, Cyrillic } right = Right::Latin1;
    QByteArray bytes;
    for (QChar qc : title) {
        const char16_t c = qc.unicode();
        if ((c >= 0x20 && c < 0x7F) || c == u'\t' || c == u'\n') {
            bytes += static_cast<char>(c);
        } else if (c >= 0xA0 && c <= 0xFF) {
            if (right != Right::Latin1)
                bytes += "\x1b-A";
            right = Right::Latin1;
            bytes += static_cast<char>(c);
        } else if (const char cyrillic = Iso8859Cyrillic(c)) {
            if (right != Right::Cyrillic)
                bytes += "\x1b-L";
            right = Right::Cyrillic;
            bytes += cyrillic;
        } else {
            bytes += '?';
        }
    }
    return {true, bytes};
}

} // namespace znatokus
