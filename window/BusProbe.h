#pragma once

// A small D-Bus client of the program's own, bounded in time and in what it reads. libdbus
// bounds neither its connect (made before its socket turns non-blocking) nor its SASL
// handshake, so a bus that lets us in and says nothing would hang it for good.

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <optional>

namespace znatokus {

// What a message bus did when asked to say hello within a bound.
enum class BusAnswer {
    Answers,  // it took us in and replied
    Silent,   // it let us connect but did not finish in time (a stopped, stuck or babbling daemon)
    Absent,   // nothing there to connect to, an address we cannot reach, or a reply we cannot read
};

// The longest line of the authentication talk we take: every line a bus says there is short.
constexpr qsizetype MostHandshakeLine = 512;
// The largest header (fixed part and fields) we read; a bus's own are a few hundred bytes.
constexpr std::uint32_t MostHeaderFields = 1u << 16;

// What the fixed first 16 bytes of a message declare, checked.
struct MessageFrame
{
    char type = 0;
    char flags = 0;
    bool bigEndian = false;
    std::uint32_t serial = 0;
    qsizetype fieldsEnd = 0; // where the header fields end
    qsizetype bodyStart = 0; // the fields padded to 8
    qsizetype total = 0;     // the whole message
};

// The frame of the message at the start of `bytes` (at least 16 of them); none when its
// byte order, lengths or serial are not a message's. `mostBody` bounds the body.
std::optional<MessageFrame> readFrame(const QByteArray &bytes, std::uint32_t mostBody);

// The serial a reply answers (header field 5), from the message's header `bytes` (at least
// frame.fieldsEnd of them); 0 where there is none, none when a field runs past the fields.
std::optional<std::uint32_t> readReplySerial(const QByteArray &bytes, const MessageFrame &frame);

// The unsigned 32-bit number at `at`; none when it does not lie within `bytes`.
std::optional<std::uint32_t> readU32(const QByteArray &bytes, qsizetype at, bool bigEndian);

// One bounded hello to a bus. Each probe is given `patience` in all, whatever the bus sends.
class BusProbe
{
public:
    explicit BusProbe(std::chrono::milliseconds patience) : m_patience(patience) {}

    // Connects to the bus at a D-Bus `address` (entries tried in order), authenticates and
    // says Hello. With `askAccessibility` and the bus answering, also asks for the address of
    // the accessibility bus it hands out, without having one started.
    BusAnswer probe(const QByteArray &address, bool askAccessibility = false);

    // The entry of the address that answered the last probe.
    const QByteArray &reached() const { return m_reached; }
    // The accessibility bus the last probe was told of; empty when there is none.
    const QByteArray &accessibilityBus() const { return m_accessibility; }

private:
    struct Reply
    {
        bool error = false;
        bool bigEndian = false;
        QByteArray body;
    };

    BusAnswer probeEntry(const QByteArray &entry, bool askAccessibility);
    bool sendAll(const QByteArray &bytes);
    bool readMore();
    bool readAtLeast(qsizetype size);
    bool ask(const QByteArray &call, std::uint32_t serial, Reply &reply);
    BusAnswer failed() const;

    std::chrono::milliseconds m_patience;
    std::chrono::steady_clock::time_point m_deadline;
    int m_fd = -1;
    QByteArray m_buffer;
    QByteArray m_reached;
    QByteArray m_accessibility;
};

// A socket connected to one `unix:` entry of a D-Bus address, without blocking: -1 when it is
// not (`pending` tells a listener whose queue is full, as silent as one that never answers).
int connectToEntry(const QByteArray &entry, bool *pending = nullptr);

} // namespace znatokus
