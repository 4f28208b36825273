#include "window/start/BusProbe.h"
#include "window/start/BusRelay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace znatokus;
using namespace std::chrono_literals;
// Lets a test table carry BusAnswer values in a column.
Q_DECLARE_METATYPE(znatokus::BusAnswer)

namespace {

// A listener that never takes a connection in: the kernel queues the first ones (up to
// `backlog`), and no word ever comes back, as from a stopped daemon.
class Deaf
{
public:
    Deaf(const QByteArray &name, bool abstract, int backlog)
    {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path + (abstract ? 1 : 0), name.constData(), static_cast<size_t>(name.size()));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&where), length) != 0 || ::listen(m_fd, backlog) != 0)
            qFatal("the deaf listener could not listen at %s", name.constData());
    }
    ~Deaf() { ::close(m_fd); }

private:
    int m_fd = -1;
};

sockaddr_un addressOf(const QByteArray &name, bool abstract, socklen_t &length)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path + (abstract ? 1 : 0), name.constData(), static_cast<size_t>(name.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 1));
    return where;
}

void appendU32(QByteArray &bytes, std::uint32_t value, bool bigEndian = false)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * (bigEndian ? 3 - i : i))) & 0xff));
}

// A message of `type` with the header `fields` as given, padded to 8, and `body`.
QByteArray message(char type, std::uint32_t serial, const QByteArray &fields, const QByteArray &body = {},
                   bool bigEndian = false)
{
    QByteArray bytes;
    bytes.append(bigEndian ? 'B' : 'l').append(type).append('\1').append('\1');
    appendU32(bytes, static_cast<std::uint32_t>(body.size()), bigEndian);
    appendU32(bytes, serial, bigEndian);
    appendU32(bytes, static_cast<std::uint32_t>(fields.size()), bigEndian);
    bytes += fields;
    while (bytes.size() % 8)
        bytes.append('\0');
    return bytes + body;
}

// The reply-serial field answering call `serial`, as a bus writes it.
QByteArray replyTo(std::uint32_t serial, bool bigEndian = false)
{
    QByteArray field("\x05\x01u\0", 4);
    appendU32(field, serial, bigEndian);
    return field;
}

// A bus of the test's own on a socket file: it takes one client in, says OK to its
// authentication, and after BEGIN sends `script`; with `flood`, then signals without end.
// With `endlessLine`, it answers the authentication with one line that never ends.
class FakeBus
{
public:
    FakeBus(const QByteArray &path, QByteArray script, bool flood, bool endlessLine = false)
        : m_script(std::move(script)), m_flood(flood), m_endlessLine(endlessLine)
    {
        socklen_t length;
        const sockaddr_un where = addressOf(path, false, length);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&where), length) != 0 || ::listen(m_fd, 4) != 0)
            qFatal("the fake bus could not listen at %s", path.constData());
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeBus()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

private:
    void serve()
    {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return;
        QByteArray heard;
        char chunk[512];
        const QByteArray endless(4096, 'A');
        while (m_endlessLine && !m_stop && ::send(client, endless.constData(), endless.size(), MSG_NOSIGNAL) > 0) {
        }
        while (!heard.contains("BEGIN\r\n")) {
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            heard.append(chunk, n);
            if (heard.contains("AUTH") && heard.endsWith("\r\n") && !heard.contains("OK sent"))
                heard += "OK sent", ::send(client, "OK 0123456789abcdef0123456789abcdef\r\n", 37, MSG_NOSIGNAL);
        }
        ::send(client, m_script.constData(), static_cast<size_t>(m_script.size()), MSG_NOSIGNAL);
        const QByteArray signal = message(4, 7, QByteArray("\x01\x01o\0\x01\0\0\0/\0", 10));
        while (m_flood && !m_stop && ::send(client, signal.constData(), static_cast<size_t>(signal.size()), MSG_NOSIGNAL) > 0) {
        }
        // Silent then, until the client goes.
        while (!m_stop && ::recv(client, chunk, sizeof chunk, 0) > 0) {
        }
        ::close(client);
    }

    QByteArray m_script;
    bool m_flood;
    bool m_endlessLine;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// Whether a bus answers, told within the bound whatever the bus does.
class Buses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void probe_data();
    void probe();
    void replies_data();
    void replies();
    void handshakeWithoutEnd();
    void accessibilityBus();
    void relayPassesOn();
    void relayRefusesOthers_data();
    void relayRefusesOthers();
    void relayGivesUp_data();
    void relayGivesUp();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
};

void Buses::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString conf = m_dir.filePath("session.conf");
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // With unix:dir the daemon picks the socket's file name itself, so the address is known only
    // from what it prints.
    file.write("<busconfig><type>session</type><listen>unix:dir=" + m_dir.path().toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    file.close();
    // Without forking, the daemon stays the child of m_daemon, so the kill in cleanupTestCase()
    // reaches it.
    m_daemon.start("dbus-daemon", {"--config-file=" + conf, "--nofork", "--print-address"});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon could not be started");
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 30000);
    m_address = m_daemon.readLine().trimmed();
    QVERIFY(m_address.startsWith("unix:"));
}

void Buses::cleanupTestCase()
{
    // Waiting after the kill lets the process end before its QProcess is destroyed.
    m_daemon.kill();
    m_daemon.waitForFinished();
}

void Buses::probe_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<BusAnswer>("expected");
    QTest::addColumn<bool>("waitsOut"); // told only once the bound is over
    const QByteArray dir = m_dir.path().toUtf8();
    // An abstract name lives outside the temporary directory, so the process number keeps two runs
    // at the same time from claiming the same one.
    const QByteArray abstract = "znatokus-test-deaf-" + QByteArray::number(::getpid());
    // Static, because probe() uses the listeners after this function has returned.
    static Deaf deafFile(dir + "/deaf", false, 4);
    static Deaf deafAbstract(abstract, true, 4);
    // A queue of one, filled by the first probe: a blocking connect would wait there for good;
    // the probe after it is turned away at once.
    static Deaf full(dir + "/full", false, 0);

    QTest::newRow("a running daemon") << m_address << BusAnswer::Answers << false;
    // Cuts the path out of the printed address: "unix:path=/tmp/x/bus,guid=1" becomes
    // "/tmp/x/bus,guid=1" after the first equals sign, then "/tmp/x/bus" before the comma.
    QTest::newRow("its socket by path alone") << ("unix:path=" + m_address.mid(m_address.indexOf('=') + 1).split(',').first())
                                              << BusAnswer::Answers << false;
    // Entries are separated by a semicolon; the first has no socket, so the probe must go on to
    // the second.
    QTest::newRow("after an entry with nothing there") << ("unix:path=" + dir + "/none;" + m_address)
                                                       << BusAnswer::Answers << false;
    // Each slash is written as %2f, and the decoded path leads to the same socket as the next row.
    QTest::newRow("a path written with escapes") << ("unix:path=" + QByteArray(dir).replace("/", "%2f") + "%2fdeaf")
                                                 << BusAnswer::Silent << true;
    QTest::newRow("a listener that never answers") << ("unix:path=" + dir + "/deaf") << BusAnswer::Silent << true;
    QTest::newRow("an abstract one that never answers") << ("unix:abstract=" + abstract) << BusAnswer::Silent << true;
    // This row must come before the next one: its connection takes the only place in the queue.
    QTest::newRow("a listener with a full queue") << ("unix:path=" + dir + "/full") << BusAnswer::Silent << true;
    QTest::newRow("a full queue, again") << ("unix:path=" + dir + "/full") << BusAnswer::Silent << false;
    QTest::newRow("no socket there") << ("unix:path=" + dir + "/none") << BusAnswer::Absent << false;
    QTest::newRow("refused at once") << QByteArray("disabled:") << BusAnswer::Absent << false;
    QTest::newRow("autolaunch is never followed") << QByteArray("autolaunch:") << BusAnswer::Absent << false;
    QTest::newRow("empty") << QByteArray() << BusAnswer::Absent << false;
}

void Buses::probe()
{
    QFETCH(QByteArray, address);
    QFETCH(BusAnswer, expected);
    QFETCH(bool, waitsOut);
    constexpr int Bound = 500;
    QElapsedTimer clock;
    clock.start();
    const BusAnswer answer = BusProbe(std::chrono::milliseconds(Bound)).probe(address);
    const qint64 took = clock.elapsed();
    QCOMPARE(answer, expected);
    // A silent bus is given up on at the bound, not later (what a slow machine adds aside).
    QVERIFY2(took < 10 * Bound, qPrintable(QString("took %1 ms").arg(took)));
    if (waitsOut)
        QVERIFY2(took >= Bound, qPrintable(QString("gave up after %1 ms, before the bound").arg(took)));
}

void Buses::accessibilityBus()
{
    // Nobody owns org.a11y.Bus here: no address, and no launcher started by asking.
    BusProbe probe(5s);
    QCOMPARE(probe.probe(m_address, true), BusAnswer::Answers);
    QCOMPARE(probe.accessibilityBus(), QByteArray());

    // Once a program owns the name and answers GetAddress, its answer is handed over.
    QProcess owner;
    owner.setProcessEnvironment([this] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_address));
        return env;
    }());
    owner.start("/usr/bin/python3", {"-c", R"py(
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml('<node><interface name="org.a11y.Bus"><method name="GetAddress">'
                                    '<arg type="s" direction="out"/></method></interface></node>')
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
def call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant("(s)", ("unix:path=/nowhere/a11y",)))
bus.register_object("/org/a11y/bus", node.interfaces[0], call, None, None)
Gio.bus_own_name_on_connection(bus, "org.a11y.Bus", 0, lambda *_: print("ready", flush=True), None)
GLib.MainLoop().run()
)py"});
    QVERIFY(owner.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(owner.canReadLine(), 30000);
    QCOMPARE(probe.probe(m_address, true), BusAnswer::Answers);
    QCOMPARE(probe.accessibilityBus(), QByteArray("unix:path=/nowhere/a11y"));
    owner.kill();
    owner.waitForFinished();
}

// What a bus says after the handshake, read within its bytes and the bound whatever it is.
void Buses::replies_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<BusAnswer>("expected");
    const QByteArray hello = message(2, 1, replyTo(1), QByteArray("\x03\0\0\0:1.1\0", 8));
    QTest::newRow("a reply") << hello << false << BusAnswer::Answers;
    QTest::newRow("a big-endian reply") << message(2, 1, replyTo(1, true), {}, true) << false << BusAnswer::Answers;
    QTest::newRow("a reply to another call first") << message(2, 1, replyTo(9)) + hello << false << BusAnswer::Answers;
    QTest::newRow("an error") << message(3, 1, replyTo(1)) << false << BusAnswer::Absent;
    // Each field's lengths checked against the header's bytes, not read past them.
    QTest::newRow("a signature length past the end") << message(2, 1, QByteArray("\x05\xc8u\0", 4)) << false
                                                     << BusAnswer::Absent;
    QTest::newRow("a string length past the fields")
        << message(2, 1, QByteArray("\x06\x01s\0\xff\xff\0\0", 8) + replyTo(1)) << false << BusAnswer::Absent;
    QTest::newRow("a signature string past the fields") << message(2, 1, QByteArray("\x08\x01g\0\xf0", 5)) << false
                                                        << BusAnswer::Absent;
    QTest::newRow("a number cut by the fields' end") << message(2, 1, QByteArray("\x05\x01u\0\x01\0", 6)) << false
                                                     << BusAnswer::Absent;
    QTest::newRow("a field of no known type") << message(2, 1, QByteArray("\x05\x01x\0\x01\0\0\0", 8)) << false
                                              << BusAnswer::Absent;
    QByteArray unmarked = hello;
    unmarked[0] = 'X';
    QTest::newRow("no byte order") << unmarked << false << BusAnswer::Absent;
    QByteArray huge = hello;
    huge[4] = huge[5] = huge[6] = '\x7f';
    QTest::newRow("a body larger than any reply") << huge << false << BusAnswer::Absent;
    QTest::newRow("signals without end, no reply") << QByteArray() << true << BusAnswer::Silent;
}

void Buses::replies()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, flood);
    QFETCH(BusAnswer, expected);
    const QByteArray path = m_dir.filePath(QString("fake-%1").arg(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]"), "-")).toUtf8();
    FakeBus bus(path, script, flood);
    constexpr auto Bound = 500ms;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(BusProbe(Bound).probe("unix:path=" + path), expected);
    // A bus that talks on is given up on at the bound, as a silent one is.
    QVERIFY2(clock.elapsed() < 4 * Bound.count(), qPrintable(QString("took %1 ms").arg(clock.elapsed())));
}

// A bus that talks on in its handshake is given up on at once: the line it never ends is
// not read to the bound, nor scanned anew at every read.
void Buses::handshakeWithoutEnd()
{
    const QByteArray path = m_dir.filePath("endless-line").toUtf8();
    FakeBus bus(path, {}, false, true);
    constexpr auto Bound = 2000ms;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(BusProbe(Bound).probe("unix:path=" + path), BusAnswer::Absent);
    QVERIFY2(clock.elapsed() < Bound.count() / 2, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
}

// Through the relay, a bus is as it is without: the probe's whole talk passes, once; the
// socket takes no one after the one client Qt makes.
void Buses::relayPassesOn()
{
    BusRelay relay(2s);
    BusProbe direct(5s);
    QCOMPARE(direct.probe(m_address), BusAnswer::Answers);
    const QByteArray relayed = relay.relay(direct.reached(), "the test's bus");
    QVERIFY(relayed.startsWith("unix:"));
    relay.start();
    QCOMPARE(BusProbe(5s).probe(relayed), BusAnswer::Answers);
    QCOMPARE(BusProbe(5s).probe(relayed), BusAnswer::Absent);
    QVERIFY(!relay.gaveUp());
}

void Buses::relayRefusesOthers_data()
{
    QTest::addColumn<uid_t>("uid");
    QTest::newRow("another process of this user") << ::geteuid();
    QTest::newRow("another user") << uid_t{65534};
}

// The relay's socket can be found by anyone (abstract names are listed in /proc/net/unix):
// only this process is let through to the bus.
void Buses::relayRefusesOthers()
{
    QFETCH(uid_t, uid);
    BusRelay relay(2s);
    BusProbe direct(5s);
    QCOMPARE(direct.probe(m_address), BusAnswer::Answers);
    const QByteArray relayed = relay.relay(direct.reached(), "the test's bus");
    relay.start();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() != uid && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        // Told nothing and let go: the bus would have said OK to this authentication.
        BusProbe stranger(3s);
        ::_exit(stranger.probe(relayed) == BusAnswer::Absent ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(BusProbe(5s).probe(relayed), BusAnswer::Answers);
}

void Buses::relayGivesUp_data()
{
    QTest::addColumn<bool>("flood");
    QTest::newRow("a bus that stops after the hello") << false;
    QTest::newRow("a bus that talks on and never replies") << true;
}

// A bus that answered the probe and then leaves Qt's call unanswered: at its bound, long
// before the client's own patience, the relay answers the call in the bus's stead (Qt would
// wait for good on a call left open when its connection closes), and takes no one after.
void Buses::relayGivesUp()
{
    QFETCH(bool, flood);
    const QByteArray path = m_dir.filePath(flood ? "stall-talking" : "stall-silent").toUtf8();
    // It answers the relay's first client, then says nothing more to the next call.
    FakeBus bus(path, message(2, 1, replyTo(1)), flood);
    constexpr auto Bound = 400ms;
    BusRelay relay(Bound);
    const QByteArray relayed = relay.relay("unix:path=" + path, "the test's bus");
    relay.start();
    QElapsedTimer clock;
    clock.start();
    BusProbe patient(10s);
    QCOMPARE(patient.probe(relayed, true), BusAnswer::Answers);
    QVERIFY2(clock.elapsed() < 5 * Bound.count(), qPrintable(QString("took %1 ms").arg(clock.elapsed())));
    QVERIFY(relay.gaveUp());
    clock.restart();
    QCOMPARE(BusProbe(10s).probe(relayed), BusAnswer::Absent);
    QVERIFY(clock.elapsed() < 1000);
}

// Needs an event loop for the processes but no display, so a core application is enough.
QTEST_GUILESS_MAIN(Buses)
#include "tst_buses.moc"
