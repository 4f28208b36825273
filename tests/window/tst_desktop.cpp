/*
 * Checks the desktop arithmetic and title encoding as plain functions from values to values: where
 * a window is moved to stay in an area, how a title becomes bytes, and which scale is read, asked
 * for and finally used. Each test is a pair, a _data slot that fills a table and a slot of the
 * same base name that Qt Test runs once per row. The rows share no state, so they can be added or
 * reordered freely. The column names and types must match the QFETCH lines of the partner slot.
 */
#include "window/desktop/Desktop.h"
#include "window/desktop/LegacyTitle.h"
#include "window/desktop/Platform.h"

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
    void askedScale_data();
    void askedScale();
    void fittingScale_data();
    void fittingScale();
};

void Desktop::insideArea_data()
{
    // The expected point is the top-left corner alone, as the size of the rectangle is not part of
    // the result.
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1024, 768);
    QTest::newRow("fits: stays") << QRect(106, 80, 745, 455) << screen << QPoint(106, 80);
    QTest::newRow("touching the edges: stays") << QRect(0, 0, 1024, 768) << screen << QPoint(0, 0);
    // The right edge would be at 111 + 735 = 846, which is 46 past 800; the height fits, so y
    // stays.
    QTest::newRow("46 off the right of 800x600: left by 46") << QRect(111, 109, 735, 421) << QRect(0, 0, 800, 600)
                                                            << QPoint(65, 109);
    // 136 + 670 = 806 is 38 past 768, so y becomes 98 while x is left alone.
    QTest::newRow("off the bottom: up just enough") << QRect(166, 136, 1105, 670) << QRect(0, 0, 1366, 768)
                                                    << QPoint(166, 98);
    QTest::newRow("off the top-left: in") << QRect(-10, -5, 100, 100) << screen << QPoint(0, 0);
    QTest::newRow("under a top panel: below it") << QRect(106, 10, 745, 455) << QRect(0, 27, 1024, 741)
                                                 << QPoint(106, 27);
    // This area ends at 1024 + 1280 = 2304, so x becomes 2304 - 745 = 1559. An area that does not
    // start at 0 shows that its offset counts.
    QTest::newRow("second screen to the right") << QRect(1900, 109, 745, 455) << QRect(1024, 0, 1280, 1024)
                                                << QPoint(1559, 109);
    // 1105 cannot fit in 1024, so the left edge wins and the right side hangs over; y is still
    // pulled up to 768 - 670 = 98.
    QTest::newRow("wider than the area: left edges meet") << QRect(167, 163, 1105, 670) << screen << QPoint(0, 98);
}

void Desktop::insideArea()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, area);
    QFETCH(QPoint, expected);
    // The namespace is needed here: inside the class the plain name finds the test slot, which
    // takes no arguments.
    QCOMPARE(znatokus::insideArea(rect, area), expected);
}

void Desktop::legacyTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("compound");
    QTest::addColumn<QByteArray>("bytes");
    // Compound text: ESC - L puts ISO 8859-5 in the right half, ESC - A Latin-1 back.
    QTest::newRow("the window") << QStringLiteral("Знатокус        9 класс") << true
                                << QByteArray("\x1b-L\xb7\xdd\xd0\xe2\xde\xda\xe3\xe1        9 \xda\xdb\xd0\xe1\xe1");
    // The exclamation mark is ASCII and stays as it is, with no switch back before it.
    QTest::newRow("the notice") << QStringLiteral("Внимание!") << true << QByteArray("\x1b-L\xb2\xdd\xd8\xdc\xd0\xdd\xd8\xd5!");
    QTest::newRow("ASCII: STRING") << QStringLiteral("Form1") << false << QByteArray("Form1");
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows, and e is one.
    QTest::newRow("Latin-1: STRING, one byte each") << QStringLiteral("Größe") << false << QByteArray("Gr\xf6\xdf" "e");
    // The space needs no switch, so the escape to Latin-1 comes only right before the é.
    QTest::newRow("Latin-1 after Cyrillic switches back") << QStringLiteral("Ёж é") << true
                                                          << QByteArray("\x1b-L\xa1\xd6 \x1b-A\xe9");
    // The arrow is in neither set and becomes one question mark; the Cyrillic set stays in force,
    // so the last letter needs no new escape.
    QTest::newRow("no such set: question mark") << QStringLiteral("ж→й") << true << QByteArray("\x1b-L\xd6?\xd9");
}

void Desktop::legacyTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, compound);
    QFETCH(QByteArray, bytes);
    const LegacyText text = znatokus::legacyTitle(title);
    QCOMPARE(text.compound, compound);
    QCOMPARE(text.bytes, bytes);
}

void Desktop::scale_data()
{
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("expectedScale");
    QTest::addColumn<bool>("fits");
    // Xft.dpi stands between other entries, so it has to be found by its name; 144 / 96 gives 1.5.
    const QByteArray hidpi = "Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n";
    QTest::newRow("no resources: 1, fits 1024x768") << QByteArray() << QSize(1024, 768) << 1.0 << true;
    QTest::newRow("96 dpi fits 800x600") << QByteArray("Xft.dpi:\t96\n") << QSize(800, 600) << 1.0 << true;
    // At 1.5 the width of 735 alone grows to about 1103, more than 1024.
    QTest::newRow("144 dpi, 1024x768 projector: too big") << hidpi << QSize(1024, 768) << 1.5 << false;
    QTest::newRow("144 dpi, 1366x768 laptop: fits") << hidpi << QSize(1366, 768) << 1.5 << true;
    QTest::newRow("144 dpi, 1920x1080: fits") << hidpi << QSize(1920, 1080) << 1.5 << true;
    // This entry has a space instead of a tab and no line end, and must be read all the same.
    QTest::newRow("192 dpi, 1280x800: too big") << QByteArray("Xft.dpi: 192") << QSize(1280, 800) << 2.0 << false;
    QTest::newRow("unreadable dpi: 1") << QByteArray("Xft.dpi:\tlarge\n") << QSize(1024, 768) << 1.0 << true;
}

void Desktop::scale()
{
    QFETCH(QByteArray, resources);
    QFETCH(QSize, screen);
    QFETCH(double, expectedScale);
    QFETCH(bool, fits);
    const double scale = scaleFromResources(resources);
    QCOMPARE(scale, expectedScale);
    QCOMPARE(fitsAtScale(QSize(735, 421), scale, screen), fits);
}

void Desktop::askedScale_data()
{
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<QByteArray>("scaleFactor");
    QTest::addColumn<QByteArray>("screenFactors");
    QTest::addColumn<double>("expected");
    const QByteArray dpi192 = "Xft.dpi:\t192\n";
    QTest::newRow("nothing asked") << QByteArray() << QByteArray() << QByteArray() << 1.0;
    QTest::newRow("Xft.dpi 192") << dpi192 << QByteArray() << QByteArray() << 2.0;
    QTest::newRow("QT_SCALE_FACTOR 3") << QByteArray() << QByteArray("3") << QByteArray() << 3.0;
    // The factor multiplies the resource scale: 192 / 96 = 2, times 1.5 makes 3.
    QTest::newRow("QT_SCALE_FACTOR times Xft.dpi") << dpi192 << QByteArray("1.5") << QByteArray() << 3.0;
    // The screen factor replaces the 2 from Xft.dpi, where QT_SCALE_FACTOR would multiply it.
    QTest::newRow("screen factor in place of Xft.dpi") << dpi192 << QByteArray() << QByteArray("1.25") << 1.25;
    QTest::newRow("named screens: the first") << QByteArray() << QByteArray() << QByteArray("DP-1=3;HDMI-1=1") << 3.0;
    // Both factors are unreadable and are ignored, not taken as 0, which leaves 192 / 96 = 2.
    QTest::newRow("unreadable factors: Xft.dpi") << dpi192 << QByteArray("big") << QByteArray("huge") << 2.0;
}

void Desktop::askedScale()
{
    QFETCH(QByteArray, resources);
    QFETCH(QByteArray, scaleFactor);
    QFETCH(QByteArray, screenFactors);
    QFETCH(double, expected);
    QCOMPARE(znatokus::askedScale(resources, scaleFactor, screenFactors), expected);
}

void Desktop::fittingScale_data()
{
    QTest::addColumn<double>("asked");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("expected");
    // The window with the allowance for its frame is 751 by 469 at scale 1.
    QTest::newRow("1.5 fits 1366x768: stays") << 1.5 << QSize(1366, 768) << 1.5;
    QTest::newRow("1.5 on a 1024x768 projector: 1") << 1.5 << QSize(1024, 768) << 1.0;
    QTest::newRow("2 on 1024x768: 1") << 2.0 << QSize(1024, 768) << 1.0;
    // 3 would need a width of 2253; 2 needs 1502 by 938, which fits.
    QTest::newRow("3 on 1920x1080: 2") << 3.0 << QSize(1920, 1080) << 2.0;
    // Here the height decides: 2.5 x 469 is about 1173, over 1080. The result drops to a whole
    // scale, not to the largest fraction that would fit.
    QTest::newRow("2.5 on 1920x1080: 2") << 2.5 << QSize(1920, 1080) << 2.0;
    QTest::newRow("10.4 (1000 dpi) on 1024x768: 1") << 1000.0 / 96 << QSize(1024, 768) << 1.0;
    QTest::newRow("4 on 3840x2160: stays") << 4.0 << QSize(3840, 2160) << 4.0;
    QTest::newRow("5 on 3840x2160: 4") << 5.0 << QSize(3840, 2160) << 4.0;
    // Twice 469 is 938, one more than the 937 available; the next row has that one pixel, and an
    // exact fit counts as fitting.
    QTest::newRow("2 where only 1 fits by the title bar") << 2.0 << QSize(1502, 937) << 1.0;
    QTest::newRow("2 just fitting with its frame") << 2.0 << QSize(1502, 938) << 2.0;
    QTest::newRow("1 on a smaller screen: 1") << 1.0 << QSize(640, 480) << 1.0;
    // Even scale 1 is too big for this screen, but a scale that has to be lowered stops at 1.
    QTest::newRow("2 on a smaller screen: 1, never below") << 2.0 << QSize(640, 480) << 1.0;
    // A scale below 1 is kept when it was asked for and fits, so 1 is not a floor for every
    // result.
    QTest::newRow("0.75 asked: kept") << 0.75 << QSize(640, 480) << 0.75;
}

void Desktop::fittingScale()
{
    QFETCH(double, asked);
    QFETCH(QSize, available);
    QFETCH(double, expected);
    // The size passed is the window without its frame; the rows count on 16 more in width and 48
    // more in height being added.
    QCOMPARE(znatokus::fittingScale(QSize(735, 421), asked, available), expected);
}

// No application object is created, so what is tested here must work without one.
QTEST_APPLESS_MAIN(Desktop)
#include "tst_desktop.moc"
