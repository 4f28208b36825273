#include "window/desktop/Desktop.h"

#include "window/desktop/Native.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace znatokus {

namespace {

constexpr Qt::WindowStates Unwanted = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Where windows have places on a screen of real size: not Wayland, which keeps
// places to itself, nor Qt's offscreen platform.
bool placeable()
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
        native::watchFrame(window, [this](QMargins device) {
            m_frame = device;
            later([this] { keepOnScreen(); });
        });
        watchScreen();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (m_window.windowState() & Unwanted) {
                m_restoring = true;
                later([this] { restore(); });
            } else {
                returned();
            }
            break;
        case QEvent::Resize:
            if (normal() && m_window.size() != m_window.minimumSize() && m_window.minimumSize() == m_window.maximumSize())
                later([this] {
                    if (normal())
                        m_window.resize(m_window.minimumSize());
                });
            [[fallthrough]];
        case QEvent::Show:
            watchScreen();
            [[fallthrough]];
        case QEvent::Move:
            // Qt does not always tell the way back from full screen as a state change.
            if (!(m_window.windowState() & Unwanted))
                returned();
            if (m_returning)
                later([this] { putBack(); });
            if (normal() && m_window.size() == m_window.minimumSize())
                m_normal = m_window.geometry();
            later([this] { keepOnScreen(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Out of the event that told of the change: the platform window is settled by then.
    template <typename F> void later(F f) { QMetaObject::invokeMethod(this, f, Qt::QueuedConnection); }

    // A screen's usable area shrinks with its resolution or a new panel, and a window moved to
    // another screen may not fit where it lands.
    void watchScreen()
    {
        QWindow *handle = m_window.windowHandle();
        if (!handle || m_handle == handle)
            return;
        m_handle = handle;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen *screen) { follow(screen); });
        follow(handle->screen());
    }

    void follow(QScreen *screen)
    {
        disconnect(m_screenArea);
        if (screen)
            m_screenArea = connect(screen, &QScreen::availableGeometryChanged, this, [this] { later([this] { keepOnScreen(); }); });
        later([this] { keepOnScreen(); });
    }

    // A move or resize of a window in the normal state by Qt's view may still be the window
    // manager's way into another state: undone or taken as the place, it would go on to be
    // the place the window comes back to.
    bool normal() const
    {
        return m_window.isVisible() && !(m_window.windowState() & Unwanted) && !m_restoring && !m_returning &&
               native::managerHasItNormal(m_window);
    }

    // Back from full screen some window managers drop the place it had. The state changes
    // at once, before the window manager has dealt with it: the moves and resizes it makes
    // then are its own, not a new place.
    void returned()
    {
        if (!m_restoring)
            return;
        m_restoring = false;
        m_returning = true;
        later([this] { putBack(); });
    }

    void restore()
    {
        if (!(m_window.windowState() & Unwanted)) {
            returned();
            return;
        }
        // Mapped again, an iconic X window is the window manager's to show; the
        // activation request brings it to the front on the others.
        m_window.setWindowState(m_window.windowState() & ~Unwanted);
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }

    // Judged by where the window server has it where it can tell: some window managers give
    // a window back from full screen elsewhere and leave Qt believing it at its place.
    void putBack()
    {
        if (!m_returning)
            return;
        // Until the window manager gives the size back, a resize is still to come.
        if (m_normal.isValid() && m_window.size() != m_normal.size())
            return;
        if (!m_normal.isValid()) {
            m_returning = false;
            return;
        }
        const bool qtSeesIt = m_window.geometry().topLeft() == m_normal.topLeft();
        if (const std::optional<QPoint> real = native::clientPlace(m_window)) {
            const qreal ratio = m_window.windowHandle() ? m_window.windowHandle()->devicePixelRatio() : 1.0;
            const QPoint device = (QPointF(m_normal.topLeft()) * ratio).toPoint();
            if (*real != device)
                native::moveClient(m_window, device);
            // Where Qt already has it at its place no move is told: done. Otherwise done once
            // Qt's view and the server's agree, as the window manager may still move it.
            m_returning = !qtSeesIt;
        } else {
            m_returning = false;
            if (m_window.geometry() != m_normal)
                m_window.setGeometry(m_normal);
        }
    }

    void keepOnScreen()
    {
        if (!normal() || !placeable())
            return;
        const QScreen *screen = m_window.screen();
        if (!screen)
            return;
        const QRect frame = this->frame();
        const QPoint shift = insideArea(frame, screen->availableGeometry()) - frame.topLeft();
        // Moved by its client area, whose place every window manager reads.
        if (!shift.isNull())
            m_window.setGeometry(m_window.geometry().translated(shift));
    }

    // The window manager's latest word on the frame where it gave one, else Qt's.
    QRect frame() const
    {
        if (!m_frame)
            return m_window.frameGeometry();
        const qreal ratio = m_window.windowHandle() ? m_window.windowHandle()->devicePixelRatio() : 1.0;
        const auto logical = [ratio](int device) { return qRound(device / ratio); };
        return m_window.geometry().marginsAdded(QMargins(logical(m_frame->left()), logical(m_frame->top()),
                                                         logical(m_frame->right()), logical(m_frame->bottom())));
    }

    QWidget &m_window;
    std::optional<QMargins> m_frame; // in device pixels
    QRect m_normal; // the client area as last seen in the normal state
    QWindow *m_handle = nullptr;
    QMetaObject::Connection m_screenArea;
    bool m_restoring = false;
    bool m_returning = false; // back in the normal state, not yet at its place
};

} // namespace

void keepOffTaskbar(QWidget &window)
{
    window.winId();
    native::keepOffTaskbar(window);
}

void keepAsPlaced(QWidget &window)
{
    window.installEventFilter(new Keeper(window));
    if (!placeable())
        return;
    // Before show() the place is the client area's; its frame is not known yet
    // and is seen to once the window manager has framed it.
    if (const QScreen *screen = QGuiApplication::screenAt(window.geometry().topLeft())) {
        const QRect client = window.geometry();
        const QPoint inside = insideArea(client, screen->availableGeometry());
        if (inside != client.topLeft())
            window.setGeometry(QRect(inside, client.size()));
    }
}

QPoint insideArea(const QRect &rect, const QRect &area)
{
    const int x = std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width()));
    const int y = std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height()));
    return {x, y};
}

void keepTitlesLegible()
{
    native::keepTitlesLegible();
}

} // namespace znatokus
