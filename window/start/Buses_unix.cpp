#include "window/start/Buses.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "window/desktop/x11/X11.h"

namespace znatokus {

namespace {

using Clock = std::chrono::steady_clock;

// An address libdbus refuses at once, without a connection, a file or a process:
// the bus Qt would otherwise reach (or start) is taken from it this way.
constexpr char NoBus[] = "disabled:";

class Socket
{
public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The value of `key` in one address entry's `key=value,...`, its %XX escapes undone.
QByteArray Value(const QByteArray &entry, const char *key)
{
    const int colon = entry.indexOf(':');
    for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
        const int equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == key)
            return QByteArray::fromPercentEncoding(pair.mid(equals + 1));
    }
    return {};
}

bool Wait(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounded up: a wait that ends short of the deadline would pass for a closed socket.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd one{fd, events, 0};
        const int ready = ::poll(&one, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Repeats `step` on a non-blocking socket until `done`, waiting for it to be ready in between;
// false on silence past the deadline, a close or an error.
template <typename Step, typename Done>
bool Exchange(int fd, short events, Clock::time_point deadline, Step step, Done done)
{
    while (!done()) {
        const ssize_t n = step();
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && Wait(fd, events, deadline))
            continue;
        return false;
    }
    return true;
}

bool SendAll(int fd, const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    return Exchange(
        fd, POLLOUT, deadline,
        [&] {
            const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            sent += n > 0 ? n : 0;
            return n;
        },
        [&] { return sent >= bytes.size(); });
}

// Reads until `buffer` holds at least `size` bytes.
bool ReadAtLeast(int fd, QByteArray &buffer, qsizetype size, Clock::time_point deadline)
{
    char chunk[4096];
    return Exchange(
        fd, POLLIN, deadline,
        [&] {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0)
                buffer.append(chunk, n);
            return n;
        },
        [&] { return buffer.size() >= size; });
}

// A D-Bus message in little-endian order: a method call with at most one string argument.
class Call
{
public:
    Call(std::uint32_t serial, const char *destination, const char *path, const char *interface, const char *member,
         const char *argument, bool noStart)
    {
        bytes_.append('l').append('\1').append(noStart ? '\2' : '\0').append('\1');
        U32(0); // body length, filled below
        U32(serial);
        U32(0); // length of the header fields, filled below
        const qsizetype fieldsStart = bytes_.size();
        Field(1, 'o', path);
        Field(6, 's', destination);
        Field(2, 's', interface);
        Field(3, 's', member);
        if (argument) {
            Align(8);
            bytes_.append('\x08').append('\1').append('g').append('\0');
            bytes_.append('\1').append('s').append('\0');
        }
        Put(12, static_cast<std::uint32_t>(bytes_.size() - fieldsStart));
        Align(8);
        const qsizetype bodyStart = bytes_.size();
        if (argument)
            String(argument);
        Put(4, static_cast<std::uint32_t>(bytes_.size() - bodyStart));
    }
    const QByteArray &bytes() const { return bytes_; }

private:
    void Align(int to)
    {
        while (bytes_.size() % to)
            bytes_.append('\0');
    }
    void U32(std::uint32_t value)
    {
        Align(4);
        for (int i = 0; i < 4; ++i)
            bytes_.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    void Put(qsizetype at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    void String(const char *text)
    {
        U32(static_cast<std::uint32_t>(std::strlen(text)));
        bytes_.append(text).append('\0');
    }
    void Field(char code, char type, const char *value)
    {
        Align(8);
        bytes_.append(code).append('\1').append(type).append('\0');
        String(value);
    }
    QByteArray bytes_;
};

struct Reply
{
    bool error = false;
    QByteArray body;
    bool bigEndian = false;
};

std::uint32_t ReadU32(const QByteArray &bytes, qsizetype at, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + (bigEndian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// The serial a reply answers: header field 5, found by walking the fields.
std::uint32_t ReplySerial(const QByteArray &message, qsizetype fieldsEnd, bool bigEndian)
{
    qsizetype at = 16;
    while (at + 4 <= fieldsEnd) {
        const char code = message[at];
        const int signatureLength = static_cast<std::uint8_t>(message[at + 1]);
        const char type = message[at + 2];
        qsizetype value = at + 3 + signatureLength;
        qsizetype next;
        if (type == 'u' || type == 'i') {
            value = (value + 3) & ~qsizetype{3};
            if (code == 5)
                return ReadU32(message, value, bigEndian);
            next = value + 4;
        } else if (type == 's' || type == 'o') {
            value = (value + 3) & ~qsizetype{3};
            next = value + 4 + ReadU32(message, value, bigEndian) + 1;
        } else if (type == 'g') {
            next = value + 1 + static_cast<std::uint8_t>(message[value]) + 1;
        } else
            return 0;
        at = (next + 7) & ~qsizetype{7};
    }
    return 0;
}

// Waits for the reply to `serial`, passing over signals and the replies to earlier calls.
bool AwaitReply(int fd, QByteArray &buffer, std::uint32_t serial, Reply &reply, Clock::time_point deadline)
{
    for (;;) {
        if (!ReadAtLeast(fd, buffer, 16, deadline))
            return false;
        const bool bigEndian = buffer[0] == 'B';
        const std::uint32_t bodyLength = ReadU32(buffer, 4, bigEndian);
        const std::uint32_t fieldsLength = ReadU32(buffer, 12, bigEndian);
        if (bodyLength > (1u << 20) || fieldsLength > (1u << 16))
            return false;
        const qsizetype fieldsEnd = 16 + fieldsLength;
        const qsizetype bodyStart = (fieldsEnd + 7) & ~qsizetype{7};
        const qsizetype total = bodyStart + bodyLength;
        if (!ReadAtLeast(fd, buffer, total, deadline))
            return false;
        const char type = buffer[1];
        const QByteArray message = buffer.left(total);
        buffer.remove(0, total);
        if ((type == 2 || type == 3) && ReplySerial(message, fieldsEnd, bigEndian) == serial) {
            reply.error = type == 3;
            reply.body = message.mid(bodyStart);
            reply.bigEndian = bigEndian;
            return true;
        }
    }
}

bool Ask(int fd, QByteArray &buffer, const Call &call, std::uint32_t serial, Reply &reply, Clock::time_point deadline)
{
    return SendAll(fd, call.bytes(), deadline) && AwaitReply(fd, buffer, serial, reply, deadline);
}

enum class Reached { Connected, Refused, Pending };

// A socket connected (or connecting) to one `unix:` entry of an address.
int Open(const QByteArray &entry, Reached &reached)
{
    reached = Reached::Refused;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    QByteArray name;
    bool abstract = false;
    if (!(name = Value(entry, "path")).isEmpty()) {
    } else if (!(name = Value(entry, "abstract")).isEmpty())
        abstract = true;
    else if (Value(entry, "runtime") == "yes" && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        name = qgetenv("XDG_RUNTIME_DIR") + "/bus";
    else
        return -1;
    const qsizetype offset = abstract ? 1 : 0;
    if (name.size() + offset >= static_cast<qsizetype>(sizeof where.sun_path))
        return -1;
    std::memcpy(where.sun_path + offset, name.constData(), static_cast<size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&where), length) == 0) {
        reached = Reached::Connected;
        return fd;
    }
    // A listener whose queue is full would keep a blocking connect waiting for good: as
    // silent as one that takes us in and never answers.
    if (errno == EAGAIN || errno == EINPROGRESS)
        reached = Reached::Pending;
    ::close(fd);
    return -1;
}

BusAnswer ProbeEntry(const QByteArray &entry, Clock::time_point deadline, QByteArray *accessibility)
{
    if (!entry.startsWith("unix:"))
        return BusAnswer::Absent;
    Reached reached;
    Socket socket(Open(entry, reached));
    if (socket.fd() < 0)
        return reached == Reached::Pending ? BusAnswer::Silent : BusAnswer::Absent;
    const int fd = socket.fd();

    // The EXTERNAL mechanism proves who we are by the socket itself; the id is our uid in hex.
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::geteuid()));
    if (!SendAll(fd, QByteArray(1, '\0') + "AUTH EXTERNAL " + uid.toHex() + "\r\n", deadline))
        return BusAnswer::Absent;
    QByteArray buffer;
    while (!buffer.contains("\r\n")) {
        const qsizetype before = buffer.size();
        if (!ReadAtLeast(fd, buffer, before + 1, deadline))
            return Clock::now() >= deadline ? BusAnswer::Silent : BusAnswer::Absent;
    }
    if (!buffer.startsWith("OK "))
        return BusAnswer::Absent;
    buffer.remove(0, buffer.indexOf("\r\n") + 2);
    if (!SendAll(fd, "BEGIN\r\n", deadline))
        return BusAnswer::Absent;

    Reply reply;
    const Call hello(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", nullptr,
                     false);
    if (!Ask(fd, buffer, hello, 1, reply, deadline))
        return Clock::now() >= deadline ? BusAnswer::Silent : BusAnswer::Absent;
    if (reply.error)
        return BusAnswer::Absent;
    if (!accessibility)
        return BusAnswer::Answers;

    // Asked only where the accessibility bus is running already: asking it by name would
    // have the session bus start its launcher.
    accessibility->clear();
    const Call owned(2, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                     "org.a11y.Bus", false);
    if (!Ask(fd, buffer, owned, 2, reply, deadline))
        return BusAnswer::Silent;
    if (reply.error || reply.body.size() < 4 || ReadU32(reply.body, 0, reply.bigEndian) == 0)
        return BusAnswer::Answers;
    const Call where(3, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, true);
    if (!Ask(fd, buffer, where, 3, reply, deadline))
        return BusAnswer::Silent;
    if (!reply.error && reply.body.size() >= 4) {
        const std::uint32_t length = ReadU32(reply.body, 0, reply.bigEndian);
        if (length <= static_cast<std::uint32_t>(reply.body.size() - 4))
            *accessibility = reply.body.mid(4, length);
    }
    return BusAnswer::Answers;
}

// The accessibility bus a desktop names on the X root window, as Qt reads it.
QByteArray RootAccessibilityBus()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    QByteArray value;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (const xcb_atom_t name = x11::Atom(connection, "AT_SPI_BUS"); name != XCB_ATOM_NONE && screens.rem)
            value = x11::Property(connection, screens.data->root, name, XCB_ATOM_STRING);
    }
    xcb_disconnect(connection);
    return value;
}

// The session bus as libdbus would find it, short of starting one.
QByteArray SessionBusAddress()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info{};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_uid == ::geteuid())
        return "unix:path=" + runtime + "/bus";
    return {};
}

// A folder as the runtime folder must be: the user's, for the user alone, and no link.
bool Private(const char *folder)
{
    struct stat info{};
    return folder[0] == '/' && ::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

// Qt asks for the runtime folder while it starts and makes /tmp/runtime-<user> when none is
// named. A session without the variable may still have the folder that logind keeps.
void NameRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const std::string folder = "/run/user/" + std::to_string(::geteuid());
    if (Private(folder.c_str()))
        qputenv("XDG_RUNTIME_DIR", QByteArray(folder.c_str()));
}

} // namespace

RuntimeFolderWhileStarting::RuntimeFolderWhileStarting()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.4 asks once, only to look for flatpak-info in it. It takes a named folder that is
    // there, the user's, 0700 and no link, as it is (its mkdir fails with EEXIST): a private home
    // is such a folder. Not on Wayland, whose socket is looked for in the runtime folder.
    const QByteArray home = qgetenv("HOME");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !qgetenv("QT_QPA_PLATFORM").startsWith("wayland") &&
        !home.isEmpty() && Private(home.constData())) {
        qputenv("XDG_RUNTIME_DIR", home);
        m_lent = true;
    }
#endif
}

// Taken back once the application is made, before the screen reader's bridge starts.
RuntimeFolderWhileStarting::~RuntimeFolderWhileStarting()
{
    if (m_lent)
        qunsetenv("XDG_RUNTIME_DIR");
}

BusAnswer ProbeBus(const QByteArray &address, int milliseconds, QByteArray *accessibility)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    BusAnswer answer = BusAnswer::Absent;
    for (const QByteArray &entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        answer = ProbeEntry(entry, deadline, accessibility);
        if (answer != BusAnswer::Absent)
            return answer;
    }
    return answer;
}

void PrepareBuses()
{
    NameRuntimeFolder();
    // A healthy bus answers within milliseconds; a second spares a loaded machine.
    constexpr int Patience = 1000;
    QByteArray silent;

    const QByteArray session = SessionBusAddress();
    QByteArray offered;
    const BusAnswer sessionAnswer = session.isEmpty() ? BusAnswer::Absent : ProbeBus(session, Patience, &offered);
    if (sessionAnswer != BusAnswer::Answers)
        qputenv("DBUS_SESSION_BUS_ADDRESS", NoBus); // neither reached nor started
    if (sessionAnswer == BusAnswer::Silent)
        silent = "the session bus (" + session + ")";

    // Where Qt will look for the accessibility bus: the variable first; then, through a session
    // bus that answers, the bus it offers and the one named on the X root window.
    QByteArray chosen = qgetenv("AT_SPI_BUS_ADDRESS");
    bool pinned = !chosen.isEmpty();
    if (!pinned) {
        const bool throughX = qgetenv("QT_QPA_PLATFORM").startsWith("xcb");
        const QByteArray root = throughX ? RootAccessibilityBus() : QByteArray();
        QByteArrayList candidates;
        if (sessionAnswer == BusAnswer::Answers && !offered.isEmpty())
            candidates << offered;
        if (!root.isEmpty())
            candidates << root;
        for (const QByteArray &candidate : candidates) {
            if (ProbeBus(candidate, Patience) == BusAnswer::Silent) {
                if (silent.isEmpty())
                    silent = "the accessibility bus (" + candidate + ")";
                chosen = NoBus;
                pinned = true;
                break;
            }
        }
        // Without a session bus Qt would not look at the root window: tell it the address.
        if (!pinned && sessionAnswer != BusAnswer::Answers && !root.isEmpty()) {
            chosen = root;
            pinned = true;
        }
    } else if (ProbeBus(chosen, Patience) == BusAnswer::Silent) {
        silent = "the accessibility bus (" + chosen + ")";
        chosen = NoBus;
    }
    if (pinned)
        qputenv("AT_SPI_BUS_ADDRESS", chosen);

    if (!silent.isEmpty())
        std::fprintf(stderr, "znatokus: %s does not answer; the screen reader is left out of this run.\n",
                     silent.constData());
}

} // namespace znatokus
