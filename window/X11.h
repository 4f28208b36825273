#pragma once

// The few X requests the window makes beside Qt's own, on Qt's connection or on one of
// the program's own before Qt has one.

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdint>

namespace znatokus::x11 {

// Qt's connection when Qt runs on X; null on any other platform.
xcb_connection_t *QtConnection();

// XCB_ATOM_NONE when the server cannot make it.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name);

// The property's bytes when it holds a value of `type`, else empty.
QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

// Writes `count` items of `format` bits and flushes, so that a window manager reads it at once.
void SetProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int format,
                 std::uint32_t count, const void *data, bool append = false);

} // namespace znatokus::x11
