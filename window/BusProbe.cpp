/*
 * Finds out whether a D-Bus bus answers at an address by speaking the protocol by hand over a
 * non-blocking Unix socket. probe() tries the entries in turn; probeEntry() connects,
 * authenticates, says Hello and may go on to ask for the accessibility bus's address. ask() sends
 * one call and reads frames until its reply comes, over sendAll() and readMore(). They share the
 * socket, the buffer of bytes not yet consumed and one deadline, which probe() must set first.
 */
#include "window/BusProbe.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace znatokus {

namespace {

using Clock = std::chrono::steady_clock;

// The value of `key` in one address entry's `key=value,...`, its %XX escapes undone.
QByteArray addressValue(const QByteArray &entry, const char *key)
{
    // For "unix:path=/tmp/a%20b,guid=1" and the key path this gives "/tmp/a b". The first match
    // wins, and a missing key gives an empty array, which connectToEntry takes as not set.
    const qsizetype colon = entry.indexOf(':');
    for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == key)
            return QByteArray::fromPercentEncoding(pair.mid(equals + 1));
    }
    return {};
}

// Waits for `events` on `fd` until the deadline; false once it has passed or on an error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    // The time left is worked out afresh on each turn, so a signal that interrupts poll does not
    // lengthen the wait.
    for (;;) {
        // Rounded up: a wait that ends short of the deadline would pass for a closed socket.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd one{fd, events, 0};
        const int ready = ::poll(&one, 1, static_cast<int>(left));
        // poll also reports a hang-up or an error here; the caller's next send or recv finds out
        // which.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Rounds up to a multiple: with steps of 8, 17 becomes 24 and 16 stays 16.
qsizetype alignedTo(qsizetype at, qsizetype to)
{
    return (at + to - 1) / to * to;
}

// A D-Bus message in little-endian order: a method call with at most one string argument.
class Call
{
public:
    Call(std::uint32_t serial, const char *destination, const char *path, const char *interface, const char *member,
         const char *argument, bool noStart)
    {
        // Byte order, type 1 for a method call, flags, protocol version 1. Flag 2 tells the bus
        // not to start a service for the destination.
        m_bytes.append('l').append('\1').append(noStart ? '\2' : '\0').append('\1');
        u32(0); // body length, filled below
        u32(serial);
        u32(0); // length of the header fields, filled below
        const qsizetype fieldsStart = m_bytes.size();
        field(1, 'o', path);
        field(6, 's', destination);
        field(2, 's', interface);
        field(3, 's', member);
        if (argument) {
            align(8);
            // The body's signature, "s". A signature has a one-byte length, so field(), which
            // writes a four-byte one, cannot be used.
            m_bytes.append('\x08').append('\1').append('g').append('\0');
            m_bytes.append('\1').append('s').append('\0');
        }
        // Measured before the padding, which the header's length does not count; readFrame rounds
        // up over it in the same way.
        put(12, static_cast<std::uint32_t>(m_bytes.size() - fieldsStart));
        align(8);
        const qsizetype bodyStart = m_bytes.size();
        if (argument)
            string(argument);
        // For the argument "org.a11y.Bus" the body is 4 length bytes, 12 characters and a zero:
        // 17.
        put(4, static_cast<std::uint32_t>(m_bytes.size() - bodyStart));
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    // D-Bus counts alignment from the start of the message, so m_bytes must hold the message from
    // its first byte.
    void align(int to)
    {
        while (m_bytes.size() % to)
            m_bytes.append('\0');
    }
    void u32(std::uint32_t value)
    {
        align(4);
        for (int i = 0; i < 4; ++i)
            m_bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    // Overwrites four bytes already there, low byte first, for lengths known only once what they
    // measure is written.
    void put(qsizetype at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    // The length leaves out the closing zero, though the zero is sent.
    void string(const char *text)
    {
        u32(static_cast<std::uint32_t>(std::strlen(text)));
        m_bytes.append(text).append('\0');
    }
    // The four bytes before the value are the code and a variant's signature: its length 1, the
    // type, a zero. Paths and strings are laid out alike, so string() serves both.
    void field(char code, char type, const char *value)
    {
        align(8);
        m_bytes.append(code).append('\1').append(type).append('\0');
        string(value);
    }
    QByteArray m_bytes;
};

} // namespace

// Takes the highest byte first in either order: 01 00 00 00 is 1 in little-endian and 16777216 in
// big-endian. Fewer than four bytes from `at` on give nullopt.
std::optional<std::uint32_t> readU32(const QByteArray &bytes, qsizetype at, bool bigEndian)
{
    if (at < 0 || at > bytes.size() - 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + (bigEndian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// Needs just the 16 fixed bytes, so `total` may lie beyond what has been read; the caller must
// wait for the rest.
std::optional<MessageFrame> readFrame(const QByteArray &bytes, std::uint32_t mostBody)
{
    if (bytes.size() < 16 || (bytes[0] != 'l' && bytes[0] != 'B') || bytes[3] != '\1')
        return std::nullopt;
    MessageFrame frame;
    frame.bigEndian = bytes[0] == 'B';
    frame.type = bytes[1];
    frame.flags = bytes[2];
    const std::uint32_t bodyLength = *readU32(bytes, 4, frame.bigEndian);
    frame.serial = *readU32(bytes, 8, frame.bigEndian);
    const std::uint32_t fieldsLength = *readU32(bytes, 12, frame.bigEndian);
    // The lengths come from the other side and are bounded before use, since ask() goes on
    // buffering until `total` bytes are there. Serial 0 is not valid in D-Bus.
    if (frame.serial == 0 || bodyLength > mostBody || fieldsLength > MostHeaderFields)
        return std::nullopt;
    // With 61 bytes of fields and a body of 17, the fields end at 77, the body starts at 80 and
    // the message is 97 long.
    frame.fieldsEnd = 16 + qsizetype{fieldsLength};
    frame.bodyStart = alignedTo(frame.fieldsEnd, 8);
    frame.total = frame.bodyStart + qsizetype{bodyLength};
    return frame;
}

// Gives nullopt for fields that are malformed or not fully read, and 0 for sound ones with no
// reply serial, as in a signal.
std::optional<std::uint32_t> readReplySerial(const QByteArray &bytes, const MessageFrame &frame)
{
    const qsizetype end = frame.fieldsEnd;
    if (bytes.size() < end)
        return std::nullopt;
    // Each field: a code byte and a variant whose signature is one basic type, at 8-byte steps.
    for (qsizetype at = 16; at < end; at = alignedTo(at, 8)) {
        if (at + 4 > end || bytes[at + 1] != '\1' || bytes[at + 3] != '\0')
            return std::nullopt;
        const char code = bytes[at];
        const char type = bytes[at + 2];
        qsizetype value = at + 4;
        if (type == 'u' || type == 'i') {
            // Checked against the end of the fields, because readU32 knows only the end of the
            // buffer and would read on into the body.
            const auto number = value + 4 <= end ? readU32(bytes, value, frame.bigEndian) : std::nullopt;
            if (!number)
                return std::nullopt;
            if (code == 5)
                return *number;
            at = value + 4;
        } else if (type == 's' || type == 'o') {
            const auto length = value + 4 <= end ? readU32(bytes, value, frame.bigEndian) : std::nullopt;
            // Leaves room for the closing zero: with 10 bytes after the length, the longest text
            // taken is 9.
            if (!length || *length >= static_cast<std::uint32_t>(end - value - 4))
                return std::nullopt;
            at = value + 4 + qsizetype{*length} + 1;
        } else if (type == 'g') {
            if (value >= end || static_cast<std::uint8_t>(bytes[value]) >= end - value - 1)
                return std::nullopt;
            at = value + 1 + static_cast<std::uint8_t>(bytes[value]) + 1;
        } else {
            // The size of another type is not known here, so the next field could not be found.
            return std::nullopt;
        }
    }
    return 0;
}

// Returns a connected socket that the caller must close, or -1. `pending`, which may be null,
// tells a listener that could not take the connection at once from one that is not there.
int connectToEntry(const QByteArray &entry, bool *pending)
{
    if (pending)
        *pending = false;
    if (!entry.startsWith("unix:"))
        return -1;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    QByteArray name;
    bool abstract = false;
    // The assignment in the condition has already set the name, so this branch is empty.
    if (!(name = addressValue(entry, "path")).isEmpty()) {
    } else if (!(name = addressValue(entry, "abstract")).isEmpty())
        abstract = true;
    else if (addressValue(entry, "runtime") == "yes" && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        name = qgetenv("XDG_RUNTIME_DIR") + "/bus";
    else
        return -1;
    // An abstract name follows a zero byte and is bounded by the length passed, while a path
    // counts its closing zero, which the zeroed struct supplies. Either way the length has one
    // byte beyond the name.
    const qsizetype offset = abstract ? 1 : 0;
    if (name.size() + offset >= static_cast<qsizetype>(sizeof where.sun_path))
        return -1;
    std::memcpy(where.sun_path + offset, name.constData(), static_cast<size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // errno is read before close, which may change it.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&where), length) == 0)
        return fd;
    // A listener whose queue is full would keep a blocking connect waiting for good.
    if (pending && (errno == EAGAIN || errno == EINPROGRESS))
        *pending = true;
    ::close(fd);
    return -1;
}

// A partial send goes on from where it stopped, and a full socket is waited for. MSG_NOSIGNAL
// makes a closed peer an error here instead of a SIGPIPE that would end the program.
bool BusProbe::sendAll(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (!(n < 0 && errno == EAGAIN && waitFor(m_fd, POLLOUT, m_deadline)))
            return false;
    }
    return true;
}

// One read of what has come, waiting for it within the deadline, which is checked at every
// read: a bus that sends without end is given up on as one that sends nothing.
bool BusProbe::readMore()
{
    char chunk[4096];
    for (;;) {
        if (Clock::now() >= m_deadline)
            return false;
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_buffer.append(chunk, n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A recv of 0 means the other side has closed, and fails here without a wait.
        if (!(n < 0 && errno == EAGAIN && waitFor(m_fd, POLLIN, m_deadline)))
            return false;
    }
}

// The buffer may end up with more than `size` bytes; the surplus is the start of the next message
// and must stay.
bool BusProbe::readAtLeast(qsizetype size)
{
    while (m_buffer.size() < size)
        if (!readMore())
            return false;
    return true;
}

// Sends `call` and waits for the reply to `serial`, passing over signals and other replies.
bool BusProbe::ask(const QByteArray &call, std::uint32_t serial, Reply &reply)
{
    // A probe's replies are a name, a boolean or an address.
    constexpr std::uint32_t MostBody = 1u << 16;
    if (!sendAll(call))
        return false;
    for (;;) {
        // m_buffer starts at a message boundary on each turn, which is why whole frames are
        // removed below, skipped ones too.
        if (!readAtLeast(16))
            return false;
        const std::optional<MessageFrame> frame = readFrame(m_buffer, MostBody);
        if (!frame || !readAtLeast(frame->total))
            return false;
        const std::optional<std::uint32_t> answered = readReplySerial(m_buffer, *frame);
        if (!answered)
            return false;
        const bool isReply = frame->type == 2 || frame->type == 3;
        if (isReply && *answered == serial) {
            reply.error = frame->type == 3;
            reply.bigEndian = frame->bigEndian;
            // Copied out before the removal, since the frame's offsets count from the front of the
            // buffer.
            reply.body = m_buffer.mid(frame->bodyStart, frame->total - frame->bodyStart);
            m_buffer.remove(0, frame->total);
            return true;
        }
        m_buffer.remove(0, frame->total);
    }
}

// Silent when the time ran out, absent when the bus closed or said what no bus says.
BusAnswer BusProbe::failed() const
{
    return Clock::now() >= m_deadline ? BusAnswer::Silent : BusAnswer::Absent;
}

BusAnswer BusProbe::probeEntry(const QByteArray &entry, bool askAccessibility)
{
    bool pending = false;
    m_fd = connectToEntry(entry, &pending);
    if (m_fd < 0)
        return pending ? BusAnswer::Silent : BusAnswer::Absent;
    m_buffer.clear();
    struct Closer
    {
        // A reference to m_fd, so every return from here on closes the socket and leaves -1 in the
        // member.
        int &fd;
        ~Closer()
        {
            ::close(fd);
            fd = -1;
        }
    } closer{m_fd};

    // The EXTERNAL mechanism proves who we are by the socket itself; the id is our uid in hex.
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::geteuid()));
    // The protocol wants a zero byte before the first command. Uid 1000 is sent as 31303030, the
    // hex of its decimal digits.
    if (!sendAll(QByteArray(1, '\0') + "AUTH EXTERNAL " + uid.toHex() + "\r\n"))
        return BusAnswer::Absent;
    qsizetype lineEnd;
    while ((lineEnd = m_buffer.indexOf("\r\n")) < 0) {
        if (m_buffer.size() > MostHandshakeLine)
            return BusAnswer::Absent;
        if (!readMore())
            return failed();
    }
    // The length is checked again because a single read can bring an overlong line together with
    // its end.
    if (!m_buffer.startsWith("OK ") || lineEnd > MostHandshakeLine)
        return BusAnswer::Absent;
    m_buffer.remove(0, lineEnd + 2);
    if (!sendAll("BEGIN\r\n"))
        return BusAnswer::Absent;

    Reply reply;
    // A bus takes no other call before Hello.
    const Call hello(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", nullptr, false);
    if (!ask(hello.bytes(), 1, reply))
        return failed();
    if (reply.error)
        return BusAnswer::Absent;
    // The bus has proved itself by now, so a later failure is Silent or Answers, not Absent, and
    // probe() does not move on to another entry.
    m_reached = entry;
    if (!askAccessibility)
        return BusAnswer::Answers;

    // Asked only where the accessibility bus is running already: asking it by name would
    // have the session bus start its launcher.
    const Call owned(2, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                     "org.a11y.Bus", false);
    if (!ask(owned.bytes(), 2, reply))
        return BusAnswer::Silent;
    // A D-Bus boolean is four bytes wide. An error, a short body or a zero leaves m_accessibility
    // empty, and the bus still counts as answering.
    if (reply.error || readU32(reply.body, 0, reply.bigEndian).value_or(0) == 0)
        return BusAnswer::Answers;
    // Sent with no-start, in case the owner has gone since the last question.
    const Call where(3, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, true);
    if (!ask(where.bytes(), 3, reply))
        return BusAnswer::Silent;
    const std::optional<std::uint32_t> length = readU32(reply.body, 0, reply.bigEndian);
    // The body is a length, the text and a zero: 30 characters make 35 bytes, and 30 < 31 passes.
    // A body under four bytes has no length, so the subtraction is not reached.
    if (!reply.error && length && *length < static_cast<std::uint32_t>(reply.body.size() - 4))
        m_accessibility = reply.body.mid(4, *length);
    return BusAnswer::Answers;
}

BusAnswer BusProbe::probe(const QByteArray &address, bool askAccessibility)
{
    // One deadline covers all entries together, not each in turn.
    m_deadline = Clock::now() + m_patience;
    m_reached.clear();
    m_accessibility.clear();
    BusAnswer answer = BusAnswer::Absent;
    for (const QByteArray &entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        answer = probeEntry(entry, askAccessibility);
        // Silent ends the search as well as Answers; an address with no entries comes out as
        // Absent.
        if (answer != BusAnswer::Absent)
            return answer;
    }
    return answer;
}

} // namespace znatokus
