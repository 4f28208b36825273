#include "window/start/Buses.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace znatokus;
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
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr *>(&where), length) != 0 || ::listen(fd_, backlog) != 0)
            qFatal("the deaf listener could not listen at %s", name.constData());
    }
    ~Deaf() { ::close(fd_); }

private:
    int fd_ = -1;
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
    void accessibilityBus();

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
    file.write("<busconfig><type>session</type><listen>unix:dir=" + m_dir.path().toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    file.close();
    m_daemon.start("dbus-daemon", {"--config-file=" + conf, "--nofork", "--print-address"});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon could not be started");
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 30000);
    m_address = m_daemon.readLine().trimmed();
    QVERIFY(m_address.startsWith("unix:"));
}

void Buses::cleanupTestCase()
{
    m_daemon.kill();
    m_daemon.waitForFinished();
}

void Buses::probe_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<BusAnswer>("expected");
    QTest::addColumn<bool>("waitsOut"); // told only once the bound is over
    const QByteArray dir = m_dir.path().toUtf8();
    const QByteArray abstract = "znatokus-test-deaf-" + QByteArray::number(::getpid());
    static Deaf deafFile(dir + "/deaf", false, 4);
    static Deaf deafAbstract(abstract, true, 4);
    // A queue of one, filled by the first probe: a blocking connect would wait there for good;
    // the probe after it is turned away at once.
    static Deaf full(dir + "/full", false, 0);

    QTest::newRow("a running daemon") << m_address << BusAnswer::Answers << false;
    QTest::newRow("its socket by path alone") << ("unix:path=" + m_address.mid(m_address.indexOf('=') + 1).split(',').first())
                                              << BusAnswer::Answers << false;
    QTest::newRow("after an entry with nothing there") << ("unix:path=" + dir + "/none;" + m_address)
                                                       << BusAnswer::Answers << false;
    QTest::newRow("a path written with escapes") << ("unix:path=" + QByteArray(dir).replace("/", "%2f") + "%2fdeaf")
                                                 << BusAnswer::Silent << true;
    QTest::newRow("a listener that never answers") << ("unix:path=" + dir + "/deaf") << BusAnswer::Silent << true;
    QTest::newRow("an abstract one that never answers") << ("unix:abstract=" + abstract) << BusAnswer::Silent << true;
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
    const BusAnswer answer = ProbeBus(address, Bound);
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
    QByteArray offered = "stale";
    QCOMPARE(ProbeBus(m_address, 5000, &offered), BusAnswer::Answers);
    QCOMPARE(offered, QByteArray());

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
    QCOMPARE(ProbeBus(m_address, 5000, &offered), BusAnswer::Answers);
    QCOMPARE(offered, QByteArray("unix:path=/nowhere/a11y"));
    owner.kill();
    owner.waitForFinished();
}

QTEST_GUILESS_MAIN(Buses)
#include "tst_buses.moc"
