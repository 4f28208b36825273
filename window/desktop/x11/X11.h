#pragma once

// The few X requests the window makes beside Qt's own, on Qt's connection or on one of
// the program's own before Qt has one.

#include <QByteArray>
#include <QSize>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace znatokus::x11 {

// Qt's connection when Qt runs on X; null on any other platform.
xcb_connection_t *qtConnection();

// What the X display tells before Qt opens it, of the screen DISPLAY names.
struct DisplayBeforeQt
{
    QByteArray resources;        // the resource database (RESOURCE_MANAGER)
    QSize available;             // the screen less what panels reserve (_NET_WORKAREA)
    QByteArray accessibilityBus; // the root window's AT_SPI_BUS
};
// Read at the first call on one connection of the program's own, closed again; none when no X
// display answers. `refused` tells a server that is there but turns this user away.
const std::optional<DisplayBeforeQt> &displayBeforeQt(bool *refused = nullptr);

// XCB_ATOM_NONE when the server cannot make it.
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

// The property's bytes when it holds a value of `type`, else empty.
QByteArray property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

// Writes `count` items of `format` bits and flushes, so that a window manager reads it at once.
void setProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int format,
                 std::uint32_t count, const void *data, bool append = false);

// The root window of `window`'s screen; XCB_WINDOW_NONE where the server knows no such window.
xcb_window_t root(xcb_connection_t *connection, xcb_window_t window);

// Launcher feedback by the freedesktop startup-notification protocol: the message that ends
// the startup sequence `id`, its value quoted where the protocol asks.
QByteArray startupRemoval(const QByteArray &id);

// The server time of the user's action that launched `id`, which a launcher writes after
// "_TIME" at its end; 0 where it tells none.
xcb_timestamp_t startupTime(const QByteArray &id);

// Broadcasts `message` to the launchers listening on `root`, marked by `from`, a window of the
// sender's own; flushes.
void sendStartupMessage(xcb_connection_t *connection, xcb_window_t root, xcb_window_t from, const QByteArray &message);

// Ends the startup sequence `id` on the X display named by DISPLAY, through a connection of
// its own, for a start that shows no window of its own.
void endStartup(const QByteArray &id);

// The X server's time now, on a connection of the program's own to the server DISPLAY names;
// 0 where the server cannot be asked.
xcb_timestamp_t serverTime();

// Whether server time `time` comes after `than`, across the clock's wrap.
bool later(xcb_timestamp_t time, xcb_timestamp_t than);

// Asks the window manager to activate `window` for the user's action at `time`, with which
// it weighs the request against what the user did since.
void activate(xcb_connection_t *connection, xcb_window_t window, xcb_timestamp_t time);

} // namespace znatokus::x11
