#include "window/Desktop.h"
#include "window/LegacyTitle.h"
#include "window/Platform.h"

#include <QTest>

using namespace znatokus;

// What the window does for the desktops it meets, worked out away from any desktop.
class Desktop : public QObject
{
    Q_OBJECT

private slots:
    void insideArea_data();
    void insideArea();
    void legacyTitle_data();
    void legacyTitle();
    void scale_data();
    void scale();
};

void Desktop::insideArea_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1024, 768);
    QTest::newRow("fits: stays") << QRect(106, 80, 745, 455) << screen << QPoint(106, 80);
    QTest::newRow("touching the edges: stays") << QRect(0, 0, 1024, 768) << screen << QPoint(0, 0);
    QTest::newRow("46 off the right of 800x600: left by 46") << QRect(111, 109, 735, 421) << QRect(0, 0, 800, 600)
                                                            << QPoint(65, 109);
    QTest::newRow("off the bottom: up just enough") << QRect(166, 136, 1105, 670) << QRect(0, 0, 1366, 768)
                                                    << QPoint(166, 98);
    QTest::newRow("off the top-left: in") << QRect(-10, -5, 100, 100) << screen << QPoint(0, 0);
    QTest::newRow("under a top panel: below it") << QRect(106, 10, 745, 455) << QRect(0, 27, 1024, 741)
                                                 << QPoint(106, 27);
    QTest::newRow("second screen to the right") << QRect(1900, 109, 745, 455) << QRect(1024, 0, 1280, 1024)
                                                << QPoint(1559, 109);
    QTest::newRow("wider than the area: left edges meet") << QRect(167, 163, 1105, 670) << screen << QPoint(0, 98);
}

void Desktop::insideArea()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, area);
    QFETCH(QPoint, expected);
    QCOMPARE(InsideArea(rect, area), expected);
}

void Desktop::legacyTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("compound");
    QTest::addColumn<QByteArray>("bytes");
    // Compound text: ESC - L puts ISO 8859-5 in the right half, ESC - A Latin-1 back.
    QTest::newRow("the window") << QStringLiteral("Знатокус        9 класс") << true
                                << QByteArray("\x1b-L\xb7\xdd\xd0\xe2\xde\xda\xe3\xe1        9 \xda\xdb\xd0\xe1\xe1");
    QTest::newRow("the notice") << QStringLiteral("Внимание!") << true << QByteArray("\x1b-L\xb2\xdd\xd8\xdc\xd0\xdd\xd8\xd5!");
    QTest::newRow("ASCII: STRING") << QStringLiteral("Form1") << false << QByteArray("Form1");
    QTest::newRow("Latin-1: STRING, one byte each") << QStringLiteral("Größe") << false << QByteArray("Gr\xf6\xdf" "e");
    QTest::newRow("Latin-1 after Cyrillic switches back") << QStringLiteral("Ёж é") << true
                                                          << QByteArray("\x1b-L\xa1\xd6 \x1b-A\xe9");
    QTest::newRow("no such set: question mark") << QStringLiteral("ж→й") << true << QByteArray("\x1b-L\xd6?\xd9");
}

void Desktop::legacyTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, compound);
    QFETCH(QByteArray, bytes);
    const LegacyText text = LegacyTitle(title);
    QCOMPARE(text.compound, compound);
    QCOMPARE(text.bytes, bytes);
}

void Desktop::scale_data()
{
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("expectedScale");
    QTest::addColumn<bool>("fits");
    const QByteArray hidpi = "Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n";
    QTest::newRow("no resources: 1, fits 1024x768") << QByteArray() << QSize(1024, 768) << 1.0 << true;
    QTest::newRow("96 dpi fits 800x600") << QByteArray("Xft.dpi:\t96\n") << QSize(800, 600) << 1.0 << true;
    QTest::newRow("144 dpi, 1024x768 projector: too big") << hidpi << QSize(1024, 768) << 1.5 << false;
    QTest::newRow("144 dpi, 1366x768 laptop: fits") << hidpi << QSize(1366, 768) << 1.5 << true;
    QTest::newRow("144 dpi, 1920x1080: fits") << hidpi << QSize(1920, 1080) << 1.5 << true;
    QTest::newRow("192 dpi, 1280x800: too big") << QByteArray("Xft.dpi: 192") << QSize(1280, 800) << 2.0 << false;
    QTest::newRow("unreadable dpi: 1") << QByteArray("Xft.dpi:\tlarge\n") << QSize(1024, 768) << 1.0 << true;
}

void Desktop::scale()
{
    QFETCH(QByteArray, resources);
    QFETCH(QSize, screen);
    QFETCH(double, expectedScale);
    QFETCH(bool, fits);
    const double scale = ScaleFromResources(resources);
    QCOMPARE(scale, expectedScale);
    QCOMPARE(FitsAtScale(QSize(735, 421), scale, screen), fits);
}

QTEST_APPLESS_MAIN(Desktop)
#include "tst_desktop.moc"
