#include "window/Desktop.h"

#include "window/Native.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace znatokus {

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
class Keeper final : public QObject
{
public:
    explicit Keeper(QWidget &window) : QObject(&window), m_window(window)
    {
        // The window manager may tell the frame's size after the last move it makes:
        // looked at again, the frame may reach off screen.
        native::WatchFrame(window, [this] { Later([this] { KeepOnScreen(); }); });
        WatchScreen();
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
        case QEvent::Show:
            WatchScreen();
            [[fallthrough]];
        case QEvent::Move:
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

    // A screen's usable area shrinks with its resolution or a new panel, and a window moved to
    // another screen may not fit where it lands.
    void WatchScreen()
    {
        QWindow *handle = m_window.windowHandle();
        if (!handle || m_handle == handle)
            return;
        m_handle = handle;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen *screen) { Follow(screen); });
        Follow(handle->screen());
    }

    void Follow(QScreen *screen)
    {
        disconnect(m_screenArea);
        if (screen)
            m_screenArea = connect(screen, &QScreen::availableGeometryChanged, this, [this] { Later([this] { KeepOnScreen(); }); });
        Later([this] { KeepOnScreen(); });
    }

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
    QRect m_normal; // the client area as last seen in the normal state
    QWindow *m_handle = nullptr;
    QMetaObject::Connection m_screenArea;
    bool m_restoring = false;
};

} // namespace

void KeepOffTaskbar(QWidget &window)
{
    window.winId();
    native::KeepOffTaskbar(window);
}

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
    native::KeepTitlesLegible();
}

} // namespace znatokus
