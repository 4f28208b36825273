#include "window/desktop/Native.h"

#include <QWidget>
#include <QWindow>

namespace znatokus::native {

QByteArray defaultPlatform()
{
    return "windows";
}

Qt::WindowFlags mainWindowType()
{
    // A dialog's frame, with no maximise box and no resize border.
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
}

void keepOffTaskbar(QWidget &window)
{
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
}

// Qt moves and resizes a window by its frame here, and tells every change of it.
void watchFrame(QWidget &, std::function<void(QMargins)>) {}

std::optional<QPoint> clientPlace(QWidget &)
{
    return std::nullopt;
}

bool managerHasItNormal(QWidget &window)
{
    return !(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void moveClient(QWidget &, QPoint) {}

// Titles are UTF-16 throughout.
void keepTitlesLegible() {}

// Qt reads the fonts through DirectWrite, with no configuration of the desktop's in between.
bool useOwnFontConfiguration()
{
    return false;
}

} // namespace znatokus::native
