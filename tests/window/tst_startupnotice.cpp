/*
 * Checks, in tables of rows, the text of the message that ends a startup sequence and the time
 * read out of a startup id. Each _data function fills the rows its namesake test runs over, and
 * both tests call plain functions on byte arrays.
 */
#include "window/desktop/x11/X11.h"

#include <QTest>

using namespace znatokus;

// What a launcher reads back: the message that ends its startup sequence, and the time of
// the click it launched for, by which the window manager lets the quiz forward.
class StartupNotice : public QObject
{
    Q_OBJECT

private slots:
    void removal_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("as launchers make it") << QByteArray("openbox/znatokus/4512-0-host_TIME1234")
                                              << QByteArray("remove: ID=openbox/znatokus/4512-0-host_TIME1234");
        QTest::newRow("a space, quoted") << QByteArray("a b_TIME7") << QByteArray("remove: ID=\"a b_TIME7\"");
        // As bytes the id is say "hi"\now; its two quotes and its backslash each gain a backslash
        // inside the outer quotes.
        QTest::newRow("quotes and backslashes, escaped")
            << QByteArray("say \"hi\"\\now") << QByteArray("remove: ID=\"say \\\"hi\\\"\\\\now\"");
    }
    void removal()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, message);
        QCOMPARE(x11::startupRemoval(id), message);
    }

    void time_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<uint>("time");
        QTest::newRow("at the end") << QByteArray("kwin-1-2-znatokus_TIME98765") << 98765u;
        QTest::newRow("the last of two") << QByteArray("x_TIME5_TIME7") << 7u;
        QTest::newRow("the largest") << QByteArray("x_TIME4294967295") << 4294967295u;
        QTest::newRow("none") << QByteArray("gnome-shell-12-host-znatokus-3") << 0u;
        QTest::newRow("no digits") << QByteArray("x_TIME") << 0u;
        // The digits must run to the end of the id: 12 followed by -3 gives 0, not 12.
        QTest::newRow("not at the end") << QByteArray("x_TIME12-3") << 0u;
        QTest::newRow("past 32 bits") << QByteArray("x_TIME4294967296") << 0u;
    }
    void time()
    {
        QFETCH(QByteArray, id);
        QFETCH(uint, time);
        QCOMPARE(x11::startupTime(id), time);
    }
};

// No GUI application is made, so the tests run without a display.
QTEST_GUILESS_MAIN(StartupNotice)
#include "tst_startupnotice.moc"
