/*
 * Speaks to the X server through xcb, over Qt's own connection once the application runs and over
 * short-lived private ones otherwise. Before Qt starts, one connection reads the display's
 * findings, which are kept for the life of the program. Scratch gives the startup message and the
 * server's clock a connection and window of their own. Nearly everything rests on the atom and
 * property helpers, which wait for the server's reply and turn a failure into no atom or an empty
 * value, so callers test for those instead of handling errors.
 */
#include "window/desktop/x11/X11.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

namespace znatokus::x11 {

xcb_connection_t *qtConnection()
{
    // The platform name is tested first, so qGuiApp is used only where the xcb plugin is running.
    // Callers take null as having no X server to speak to.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

namespace {

// The screen's size, less what panels reserve (the window manager's work area).
QSize availableSize(xcb_connection_t *connection, const xcb_screen_t &screen)
{
    QSize size(screen.width_in_pixels, screen.height_in_pixels);
    const QByteArray area = property(connection, screen.root, atom(connection, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    // The property holds x, y, width and height for each desktop in turn; only the first desktop's
    // size is used. Without a usable one the whole screen counts, and boundedTo keeps the result
    // from exceeding it: 1024x740 on a 1024x768 screen gives 1024x740.
    if (area.size() >= static_cast<int>(4 * sizeof(std::uint32_t))) {
        std::uint32_t box[4];
        std::memcpy(box, area.constData(), sizeof box);
        if (box[2] > 0 && box[3] > 0)
            size = size.boundedTo(QSize(static_cast<int>(box[2]), static_cast<int>(box[3])));
    }
    return size;
}

// Whether a local X server listens at DISPLAY, which libxcb could not open: a server that is
// there and refused us wants an authorization we lack.
bool serverIsThere()
{
    char *host = nullptr;
    int number = 0;
    if (!xcb_parse_display(nullptr, &host, &number, nullptr))
        return false;
    const bool local = !host[0] || std::strcmp(host, "unix") == 0;
    std::free(host);
    if (!local)
        return false;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // An abstract socket's name begins with a NUL byte, so there the text goes in one place
        // later. The extra byte in the length counts that leading NUL in the first case and the
        // path's closing NUL in the second; both come from the zeroed structure.
        std::memcpy(where.sun_path + (abstract ? 1 : 0), name.c_str(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool reached = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&where), length) == 0;
        if (fd >= 0)
            ::close(fd);
        if (reached)
            return true;
    }
    return false;
}

// The screen DISPLAY names (":0.1" the second), or the first where there is no such screen.
const xcb_screen_t *namedScreen(xcb_connection_t *connection, int number)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    const xcb_screen_t *first = screens.rem ? screens.data : nullptr;
    for (int i = 0; i < number && screens.rem; ++i)
        xcb_screen_next(&screens);
    return screens.rem ? screens.data : first;
}

} // namespace

// The display is read on the first call alone: a later change of DISPLAY goes unnoticed, and every
// call gives the same answer and the same `refused`. Empty means that no connection or no screen
// was to be had.
const std::optional<DisplayBeforeQt> &displayBeforeQt(bool *refused)
{
    static bool turnedAway = false;
    static const std::optional<DisplayBeforeQt> display = [] () -> std::optional<DisplayBeforeQt> {
        // libxcb finds the display and its authorization as every X client does.
        int number = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &number);
        std::optional<DisplayBeforeQt> read;
        // xcb_connect never returns null; a failed connection is an object in an error state,
        // which still has to be given to xcb_disconnect below.
        if (xcb_connection_has_error(connection)) {
            // This error code stands both for no server and for one that turned us away, so the
            // socket is tried to tell the two apart.
            turnedAway = xcb_connection_has_error(connection) == XCB_CONN_ERROR && serverIsThere();
        } else if (const xcb_screen_t *screen = namedScreen(connection, number)) {
            read.emplace();
            read->resources = property(connection, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING);
            read->available = availableSize(connection, *screen);
            read->accessibilityBus = property(connection, screen->root, atom(connection, "AT_SPI_BUS"), XCB_ATOM_STRING);
        }
        xcb_disconnect(connection);
        return read;
    }();
    if (refused)
        *refused = turnedAway;
    return display;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 has the server create a name it does not know yet, so XCB_ATOM_NONE here means a
    // failed request, not an unknown name. Each call costs a round trip.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

QByteArray property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QByteArray value;
    if (name == XCB_ATOM_NONE)
        return value;
    // The length is counted in 32-bit units, so at most 256 KiB are read and anything beyond is
    // cut off.
    const auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1 << 16);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int length = xcb_get_property_value_length(reply);
        // For a property of another type the server reports the real type and sends no value. A
        // missing, empty or mistyped property and a failed request thus all come out as an empty
        // array.
        if (reply->type == type && length > 0)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
        std::free(reply);
    }
    return value;
}

// `count` is in elements of `format` bits, not bytes: one atom at format 32 is a count of 1.
// Appending needs the type and format the property already has, or the server rejects the change;
// that error is not looked at here.
void setProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int format,
                 std::uint32_t count, const void *data, bool append)
{
    if (name == XCB_ATOM_NONE || type == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, append ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE, window, name, type,
                        static_cast<std::uint8_t>(format), count, data);
    xcb_flush(connection);
}

QByteArray startupRemoval(const QByteArray &id)
{
    const bool plain = std::none_of(id.begin(), id.end(), [](char c) { return c == ' ' || c == '"' || c == '\\'; });
    if (plain)
        return "remove: ID=" + id;
    // A space would end an unquoted value, and a quote or backslash inside quotes must be escaped:
    // the id a b"c becomes remove: ID="a b\"c".
    QByteArray quoted = "remove: ID=\"";
    for (const char c : id) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Takes the number after the last "_TIME" of a startup id: "app_TIME12345" gives 12345. No such
// part, anything but digits after it, or a number beyond 32 bits gives 0.
xcb_timestamp_t startupTime(const QByteArray &id)
{
    const qsizetype at = id.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    const QByteArray digits = id.mid(at + 5);
    // Checked by hand because toULongLong would also let a sign or surrounding spaces through.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const qulonglong time = digits.toULongLong(&ok);
    return ok && time <= 0xffffffffu ? static_cast<xcb_timestamp_t>(time) : 0;
}

void sendStartupMessage(xcb_connection_t *connection, xcb_window_t root, xcb_window_t from, const QByteArray &message)
{
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // In pieces of 20 bytes, the first marked as the beginning; the closing NUL tells the end.
    const QByteArray bytes = message + '\0';
    // A message of 45 bytes makes 46 with its NUL and goes out as 20, 20 and 6, the last piece
    // padded with zeros. One of exactly 20 bytes needs a second piece for the NUL alone. All
    // pieces carry the same `from` window, which is how a receiver joins them.
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent, static_cast<size_t>(std::min<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
    xcb_flush(connection);
}

namespace {

// A connection of the program's own to the server DISPLAY names, with an unseen window on its
// screen to mark messages by and to hear its own property changes on; gone with the object.
class Scratch
{
public:
    Scratch() : connection(xcb_connect(nullptr, &screenNumber))
    {
        // Leaving early keeps `window` at XCB_WINDOW_NONE, which is what users of the object test
        // before sending anything. A screen number the server lacks ends the same way, with no
        // falling back to the first screen.
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return;
        root = screens.data->root;
        window = xcb_generate_id(connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // An input-only window that is never mapped cannot appear. Selecting property changes at
        // creation means that none made afterwards is missed.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~Scratch()
    {
        if (window != XCB_WINDOW_NONE) {
            xcb_destroy_window(connection, window);
            // Waits for the server to have taken it all before the connection goes.
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        xcb_disconnect(connection);
    }
    // A copy would destroy the window and close the connection a second time.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    // Must stay declared before `connection`: members are initialised in this order, and
    // xcb_connect writes the screen number while `connection` is being initialised. The other way
    // round, the 0 would overwrite it.
    int screenNumber = 0;
    xcb_connection_t *connection;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
};

// The server answers at once; a bound only so that a server gone still keeps nothing waiting.
constexpr int ServerTimeWait = 500;

} // namespace

void endStartup(const QByteArray &id)
{
    Scratch scratch;
    if (scratch.window != XCB_WINDOW_NONE)
        sendStartupMessage(scratch.connection, scratch.root, scratch.window, startupRemoval(id));
}

// Blocks for up to ServerTimeWait milliseconds. 0 means that the time could not be learnt.
xcb_timestamp_t serverTime()
{
    Scratch scratch;
    if (scratch.window == XCB_WINDOW_NONE)
        return 0;
    // Appending nothing changes nothing, and the server still reports the change with its time.
    xcb_change_property(scratch.connection, XCB_PROP_MODE_APPEND, scratch.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(scratch.connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ServerTimeWait);
    for (;;) {
        // The queue is emptied before poll, since xcb may already have read an event off the
        // socket, where poll would no longer see it.
        while (xcb_generic_event_t *event = xcb_poll_for_event(scratch.connection)) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            const bool ours = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == scratch.window;
            // Copied out before the event is freed; it means something only when `ours` holds.
            const xcb_timestamp_t time = change->time;
            std::free(event);
            if (ours)
                return time;
        }
        // Reckoned afresh on each round, so unrelated events cannot stretch the wait. It is tested
        // before poll, to which a negative timeout would mean waiting for ever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{xcb_get_file_descriptor(scratch.connection), POLLIN, 0};
        if (left.count() <= 0 || xcb_connection_has_error(scratch.connection) ||
            ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            return 0;
    }
}

// The unsigned difference read as signed orders times across the wrap: 5 against 0xfffffff0
// differs by 21 and is later, while the reverse gives -21. Equal times are not later. This holds
// for times less than about 24.8 days apart.
bool later(xcb_timestamp_t time, xcb_timestamp_t than)
{
    // The server's clock is 32 bits of milliseconds and wraps every 49.7 days.
    return static_cast<std::int32_t>(time - than) > 0;
}

xcb_window_t root(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(geometry);
    return root;
}

void activate(xcb_connection_t *connection, xcb_window_t window, xcb_timestamp_t time)
{
    // A window the server no longer knows yields no root, and nothing is sent.
    const xcb_window_t root = x11::root(connection, window);
    if (root == XCB_WINDOW_NONE)
        return;
    // The user's time lives on the window that Qt names for it, where it names one.
    xcb_window_t timeWindow = window;
    const QByteArray named = property(connection, window, atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    if (named.size() == sizeof(xcb_window_t))
        std::memcpy(&timeWindow, named.constData(), sizeof timeWindow);
    // Written before the request goes out on the same connection, so a window manager that
    // compares the request with the window's user time finds the new time already there.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, timeWindow, atom(connection, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &time);

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // asked by an application
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_NONE;
    // Sent to the root window with the substructure masks, which is where a window manager
    // listens. It is a request only: nothing here waits for the window to become active.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

} // namespace znatokus::x11
