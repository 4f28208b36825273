#include "window/Platform.h"

#include "window/Form1.h"

#include <QGuiApplication>
#include <QList>

#include <cmath>

#ifdef ZNATOKUS_HAVE_XCB
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace znatokus {

namespace {

// Title bar and borders as the desktops we met draw them at scale 1, with some to spare.
constexpr QSize FrameAllowance{16, 48};

#ifdef ZNATOKUS_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

QByteArray RootProperty(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t name, xcb_atom_t type)
{
    QByteArray value;
    if (name == XCB_ATOM_NONE)
        return value;
    const auto cookie = xcb_get_property(connection, 0, root, name, type, 0, 1 << 16);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int length = xcb_get_property_value_length(reply);
        if (reply->type == type && length > 0)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
        std::free(reply);
    }
    return value;
}

// The first screen's size, less what panels reserve (the window manager's work area).
QSize AvailableSize(xcb_connection_t *connection, const xcb_screen_t &screen)
{
    QSize size(screen.width_in_pixels, screen.height_in_pixels);
    const QByteArray area = RootProperty(connection, screen.root, Atom(connection, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    if (area.size() >= static_cast<int>(4 * sizeof(std::uint32_t))) {
        std::uint32_t box[4];
        std::memcpy(box, area.constData(), sizeof box);
        if (box[2] > 0 && box[3] > 0)
            size = size.boundedTo(QSize(static_cast<int>(box[2]), static_cast<int>(box[3])));
    }
    return size;
}
#endif

} // namespace

double ScaleFromResources(const QByteArray &resources)
{
    for (const QByteArray &line : resources.split('\n')) {
        if (!line.startsWith("Xft.dpi:"))
            continue;
        bool ok = false;
        const double dpi = line.mid(8).trimmed().toDouble(&ok);
        if (ok && dpi > 0)
            return dpi / 96.0;
    }
    return 1.0;
}

bool FitsAtScale(QSize client, double scale, QSize available)
{
    const QSize outer = client + FrameAllowance;
    return std::ceil(outer.width() * scale) <= available.width() && std::ceil(outer.height() * scale) <= available.height();
}

void ChoosePlatform()
{
#ifdef ZNATOKUS_HAVE_XCB
    const QByteArray preset = qgetenv("QT_QPA_PLATFORM");
    if (!preset.isEmpty() && !preset.startsWith("xcb"))
        return;
    // libxcb finds the display as every X client does; no answer, no X.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    if (preset.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt scales by Xft.dpi, fractions included. Where that would make the window
    // larger than the screen (144 dpi on a 1024x768 projector), whole pixels of the
    // next scale down keep it whole; where it fits, Qt's own scale stays.
    if (const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data) {
        const double scale =
            ScaleFromResources(RootProperty(connection, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING));
        const QSize client(PixelsFromTwips(ClientWidth), PixelsFromTwips(ClientHeight));
        if (!FitsAtScale(client, scale, AvailableSize(connection, *screen)))
            QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    }
    xcb_disconnect(connection);
#endif
}

} // namespace znatokus
