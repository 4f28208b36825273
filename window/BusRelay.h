#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace znatokus {

// Stands between Qt's own D-Bus connections and the buses they reach, so that a bus that has
// answered the probe and then stalls costs the screen reader, never the window: Qt waits on
// its connections in the window's thread (the handshake, and calls such as NameHasOwner, for
// up to 25 s each). The relay passes the bytes on as they are, and follows only what it needs:
// the handshake, and which of Qt's calls still wait for their reply. When the handshake takes
// longer than `patience`, or a reply is owed for longer, it gives up on every bus at once:
// it closes the connections still in their handshake, which then fail, answers every call of
// the others with an error in the bus's stead, and takes no new ones.
//
// Its sockets are named at random, in the user's private runtime folder where there is one,
// take only connections from this process (checked by the peer's credentials), and only one
// each, as Qt makes: another user who finds the name cannot use it.
class BusRelay
{
public:
    explicit BusRelay(std::chrono::milliseconds patience);
    ~BusRelay();
    BusRelay(const BusRelay &) = delete;
    BusRelay &operator=(const BusRelay &) = delete;

    // An address through which Qt reaches `entry`, one entry of a bus's address that has
    // answered; `what` names the bus in the one line said when the relay gives up. Empty where
    // no socket could be made. Only before start().
    QByteArray relay(const QByteArray &entry, const QByteArray &what);

    // Starts relaying, in a thread of its own.
    void start();

    // Whether the relay has given up on the buses.
    bool gaveUp() const { return m_gaveUp; }

private:
    struct Listener;
    struct Link;

    void run();
    void accept(Listener &listener);
    bool fromClient(Link &link, const char *data, qsizetype size);
    bool fromBus(Link &link, const char *data, qsizetype size);
    bool stalled(const Link &link, std::chrono::steady_clock::time_point now) const;
    void giveUp(const Link &link);

    std::chrono::milliseconds m_patience;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::vector<std::unique_ptr<Link>> m_links;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_gaveUp{false};
};

} // namespace znatokus
