#include "window/BusRelay.h"

#include "window/BusProbe.h"
#include "window/StartupGuard.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace znatokus {

namespace {

using Clock = std::chrono::steady_clock;

// The largest message D-Bus allows; only its header is kept, the body passes through.
constexpr std::uint32_t MostBody = 1u << 27;
// What waits for a slow reader before the relay stops reading from the other side.
constexpr qsizetype MostQueued = 1 << 20;

// Splits a stream of messages into their headers, keeping no body.
class Framer
{
public:
    // Calls `message(frame, header)` for each whole header; false on bytes no message has.
    template <typename Message>
    bool feed(const char *data, qsizetype size, Message message)
    {
        while (size > 0) {
            if (m_skip > 0) {
                const qsizetype skipped = std::min(m_skip, size);
                m_skip -= skipped;
                data += skipped;
                size -= skipped;
                continue;
            }
            std::optional<MessageFrame> frame;
            if (m_header.size() >= 16 && !(frame = readFrame(m_header, MostBody)))
                return false;
            const qsizetype wanted = frame ? frame->bodyStart : 16;
            const qsizetype taken = std::min(wanted - m_header.size(), size);
            m_header.append(data, taken);
            data += taken;
            size -= taken;
            if (m_header.size() >= 16 && !(frame = readFrame(m_header, MostBody)))
                return false;
            if (frame && m_header.size() == frame->bodyStart) {
                if (!message(*frame, m_header))
                    return false;
                m_skip = frame->total - frame->bodyStart;
                m_header.clear();
            }
        }
        return true;
    }

private:
    QByteArray m_header;
    qsizetype m_skip = 0;
};

// The error that answers the call `serial` once the bus is given up on, in the client's stead
// of a reply that would never come: Qt forgets its calls' timeouts when a connection closes,
// so a call still waiting then would wait for good.
QByteArray noReply(std::uint32_t serial)
{
    static const char name[] = "org.freedesktop.DBus.Error.NoReply";
    QByteArray bytes("l\3\1\1", 4);
    const auto u32 = [&](std::uint32_t value) {
        while (bytes.size() % 4)
            bytes.append('\0');
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    u32(0);          // no body
    u32(0xffffffff); // a serial of our own, never one of Qt's
    u32(0);          // the fields' length, filled below
    bytes.append("\4\1s\0", 4);
    u32(sizeof name - 1);
    bytes.append(name, sizeof name);
    while (bytes.size() % 8)
        bytes.append('\0');
    bytes.append("\5\1u\0", 4);
    u32(serial);
    const auto fields = static_cast<std::uint32_t>(bytes.size() - 16);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<char>((fields >> (8 * i)) & 0xff);
    while (bytes.size() % 8)
        bytes.append('\0');
    return bytes;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct BusRelay::Listener
{
    int fd = -1;
    QByteArray path; // the socket's file, where it has one
    QByteArray entry; // the bus's own
    QByteArray what;
    void close()
    {
        closeFd(fd);
        if (!path.isEmpty())
            ::unlink(path.constData());
        path.clear();
    }
    ~Listener() { close(); }
};

struct BusRelay::Link
{
    const Listener *listener = nullptr;
    int client = -1;
    int bus = -1;
    QByteArray toClient;
    QByteArray toBus;
    Clock::time_point opened;
    // The handshake: lines until the client's BEGIN, each of the client's answered by one.
    bool begun = false;
    bool sawNul = false;
    QByteArray clientLine;
    QByteArray busLine;
    int linesOwed = 0;
    bool dead = false; // the bus given up on: every call the client makes gets an error at once
    Framer clientMessages;
    Framer busMessages;
    std::map<std::uint32_t, Clock::time_point> owed; // the client's calls by serial, and when
    ~Link()
    {
        closeFd(client);
        closeFd(bus);
    }
};

BusRelay::BusRelay(std::chrono::milliseconds patience) : m_patience(patience)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

BusRelay::~BusRelay()
{
    if (m_thread.joinable()) {
        const char stop = 0;
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

QByteArray BusRelay::relay(const QByteArray &entry, const QByteArray &what)
{
    if (m_wake[0] < 0 || m_thread.joinable())
        return {};
    auto listener = std::make_unique<Listener>();
    listener->entry = entry;
    listener->what = what;
    listener->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Named at random, so that no one can take the name first and pose as the relay; in the
    // user's private runtime folder where there is one, else in the abstract namespace.
    QByteArray name = "znatokus-relay-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                      QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool abstract = runtime.isEmpty() || !isPrivateFolder(runtime.constData());
    if (!abstract)
        name = runtime + '/' + name;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (name.size() + 1 >= static_cast<qsizetype>(sizeof where.sun_path))
        return {};
    std::memcpy(where.sun_path + (abstract ? 1 : 0), name.constData(), static_cast<size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (listener->fd < 0 || ::bind(listener->fd, reinterpret_cast<const sockaddr *>(&where), length) != 0)
        return {};
    if (!abstract)
        listener->path = name;
    if (::listen(listener->fd, 4) != 0)
        return {};
    m_listeners.push_back(std::move(listener));
    return (abstract ? "unix:abstract=" : "unix:path=") + name;
}

void BusRelay::start()
{
    if (!m_listeners.empty() && !m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void BusRelay::accept(Listener &listener)
{
    const int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        return;
    // Only Qt, in this very process.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid != ::getpid() ||
        peer.uid != ::geteuid()) {
        ::close(client);
        return;
    }
    // Qt makes one connection to each bus: the socket is not left open for anyone after it.
    listener.close();
    auto link = std::make_unique<Link>();
    link->listener = &listener;
    link->client = client;
    link->bus = connectToEntry(listener.entry);
    link->opened = Clock::now();
    if (link->bus >= 0)
        m_links.push_back(std::move(link));
}

bool BusRelay::fromClient(Link &link, const char *data, qsizetype size)
{
    const auto message = [&](const MessageFrame &frame, const QByteArray &) {
        // A method call that asks for a reply.
        if (frame.type != 1 || (frame.flags & 1))
            return true;
        if (link.dead)
            link.toClient.append(noReply(frame.serial));
        else
            link.owed.emplace(frame.serial, Clock::now());
        return true;
    };
    if (link.dead)
        return link.clientMessages.feed(data, size, message);
    while (!link.begun && size > 0) {
        const char c = *data++;
        --size;
        if (!link.sawNul) {
            // The one byte that carries the client's credentials comes first.
            link.sawNul = true;
            link.toBus.append(c);
            continue;
        }
        link.clientLine.append(c);
        if (link.clientLine.size() > MostHandshakeLine)
            return false;
        if (!link.clientLine.endsWith("\r\n"))
            continue;
        if (link.clientLine == "NEGOTIATE_UNIX_FD\r\n") {
            // Descriptors are not passed on: the client is told so and goes on without.
            link.toClient.append("ERROR\r\n");
        } else {
            link.begun = link.clientLine == "BEGIN\r\n";
            link.linesOwed += link.begun ? 0 : 1;
            link.toBus.append(link.clientLine);
        }
        link.clientLine.clear();
    }
    link.toBus.append(data, size);
    return link.clientMessages.feed(data, size, message);
}

bool BusRelay::fromBus(Link &link, const char *data, qsizetype size)
{
    link.toClient.append(data, size);
    while ((link.linesOwed > 0 || !link.begun) && size > 0) {
        link.busLine.append(*data++);
        --size;
        if (link.busLine.size() > MostHandshakeLine)
            return false;
        if (link.busLine.endsWith("\r\n")) {
            link.busLine.clear();
            if (--link.linesOwed < 0)
                return false;
        }
    }
    return link.busMessages.feed(data, size, [&](const MessageFrame &frame, const QByteArray &header) {
        if (frame.type != 2 && frame.type != 3)
            return true;
        const std::optional<std::uint32_t> serial = readReplySerial(header, frame);
        if (serial)
            link.owed.erase(*serial);
        return serial.has_value();
    });
}

bool BusRelay::stalled(const Link &link, Clock::time_point now) const
{
    if (!link.begun && now - link.opened >= m_patience)
        return true;
    return std::any_of(link.owed.begin(), link.owed.end(),
                       [&](const auto &call) { return now - call.second >= m_patience; });
}

void BusRelay::giveUp(const Link &stalled)
{
    m_gaveUp = true;
    std::fprintf(stderr, "znatokus: %s does not answer; the screen reader is left out of this run.\n",
                 stalled.listener->what.constData());
    std::fflush(stderr);
    for (const auto &listener : m_listeners)
        listener->close();
    // A client still in its handshake fails at once when closed; one past it is answered for
    // the bus, each call with an error, for as long as it stays.
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const auto &link) { return !link->begun; }),
                  m_links.end());
    for (const auto &link : m_links) {
        closeFd(link->bus);
        link->dead = true;
        link->toBus.clear();
        for (const auto &call : link->owed)
            link->toClient.append(noReply(call.first));
        link->owed.clear();
    }
}

void BusRelay::run()
{
    char chunk[1 << 16];
    for (;;) {
        if (m_gaveUp && m_links.empty())
            return;
        // The nearest moment at which a link would have stalled.
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (const auto &link : m_links) {
            if (!m_gaveUp && stalled(*link, now)) {
                giveUp(*link);
                break;
            }
            if (!link->begun)
                next = std::min(next, link->opened + m_patience);
            for (const auto &call : link->owed)
                next = std::min(next, call.second + m_patience);
        }
        std::vector<pollfd> polled{{m_wake[0], POLLIN, 0}};
        for (const auto &listener : m_listeners)
            polled.push_back({listener->fd, static_cast<short>(listener->fd >= 0 ? POLLIN : 0), 0});
        for (const auto &link : m_links) {
            polled.push_back({link->client, static_cast<short>((link->toBus.size() < MostQueued ? POLLIN : 0) |
                                                                (link->toClient.isEmpty() ? 0 : POLLOUT)),
                              0});
            polled.push_back({link->bus, static_cast<short>((link->toClient.size() < MostQueued ? POLLIN : 0) |
                                                             (link->toBus.isEmpty() ? 0 : POLLOUT)),
                              0});
        }
        const int timeout = next == Clock::time_point::max()
                                ? -1
                                : static_cast<int>(std::max<long long>(
                                      0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            return;
        if (polled[0].revents)
            return;
        std::size_t at = 1;
        for (const auto &listener : m_listeners)
            if (polled[at++].revents & POLLIN)
                accept(*listener);
        std::vector<Link *> closed;
        for (std::size_t i = 0; i < m_links.size() && at + 1 < polled.size(); ++i, at += 2) {
            Link &link = *m_links[i];
            bool open = true;
            bool readable = true;
            const auto pass = [&](int from, short events, bool (BusRelay::*take)(Link &, const char *, qsizetype)) {
                if (!open || !(events & (POLLIN | POLLHUP | POLLERR)))
                    return;
                const ssize_t n = ::recv(from, chunk, sizeof chunk, 0);
                if (n > 0)
                    open = readable = (this->*take)(link, chunk, n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    open = false;
            };
            const auto flush = [&](int to, QByteArray &queue) {
                if (!open || queue.isEmpty())
                    return;
                const ssize_t n = ::send(to, queue.constData(), static_cast<size_t>(queue.size()), MSG_NOSIGNAL);
                if (n > 0)
                    queue.remove(0, n);
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    open = false;
            };
            pass(link.client, polled[at].revents, &BusRelay::fromClient);
            pass(link.bus, polled[at + 1].revents, &BusRelay::fromBus);
            flush(link.bus, link.toBus);
            flush(link.client, link.toClient);
            if (!readable && !m_gaveUp) {
                // Bytes no bus sends, or a handshake that talks on: as good as a stall.
                giveUp(link);
                break;
            }
            if (!open)
                closed.push_back(&link);
        }
        // A link that one side closed ends alone: the other side sees its end.
        m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                     [&](const auto &link) {
                                         return std::find(closed.begin(), closed.end(), link.get()) != closed.end();
                                     }),
                      m_links.end());
    }
}

} // namespace znatokus
