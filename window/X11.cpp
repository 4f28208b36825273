/*
 * Looks up atoms and reads or writes window properties over the connection the caller passes in; a
 * failed lookup gives XCB_ATOM_NONE, on which reading returns empty and writing does nothing.
 */
#include "window/X11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace znatokus::x11 {

xcb_connection_t *QtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    // The 0 has the server create a name it does not know yet; the reply is then waited for.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QByteArray value;
    if (name == XCB_ATOM_NONE)
        return value;
    // The limit counts 4-byte units: 65536 of them make 262144 bytes, and a longer value is cut
    // there.
    const auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1 << 16);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int length = xcb_get_property_value_length(reply);
        // An absent property answers with type None, a mismatched one with its real type; both
        // leave the value empty.
        if (reply->type == type && length > 0)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
        std::free(reply);
    }
    return value;
}

void SetProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int format,
                 std::uint32_t count, const void *data, bool append)
{
    if (name == XCB_ATOM_NONE || type == XCB_ATOM_NONE)
        return;
    // Appending needs the stored value to have the same type and format, else the server refuses
    // the change.
    xcb_change_property(connection, append ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE, window, name, type,
                        static_cast<std::uint8_t>(format), count, data);
    xcb_flush(connection);
}

} // namespace znatokus::x11
