#include "assets/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>

class PicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureNamed();
    void decodes_data();
    void decodes();
    void transparency_data();
    void transparency();
};

// The program carries exactly the pictures that Pictures names, each once.
void PicturesTest::everyPictureNamed()
{
    QStringList named;
    for (const QString &path : Pictures::All()) {
        QVERIFY2(QFileInfo(path).path() == QLatin1String(":/pictures"), qPrintable(path));
        named << QFileInfo(path).fileName();
    }
    named.sort();
    QCOMPARE(QDir(QStringLiteral(":/pictures")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), named);
}

void PicturesTest::decodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("icon") << Pictures::Icon << QByteArray("ico") << QSize(48, 48);
    QTest::newRow("title") << Pictures::Title << QByteArray("jpeg") << QSize(540, 360);
    QTest::newRow("computer") << Pictures::Computer << QByteArray("gif") << QSize(99, 54);
    QTest::newRow("side") << Pictures::Side << QByteArray("gif") << QSize(156, 315);
    QTest::newRow("toolbox-textbox") << Pictures::ToolboxTextBox << QByteArray("gif") << QSize(107, 356);
    QTest::newRow("toolbox-label") << Pictures::ToolboxLabel << QByteArray("gif") << QSize(107, 356);
    QTest::newRow("toolbox-picturebox") << Pictures::ToolboxPictureBox << QByteArray("gif") << QSize(107, 356);
    QTest::newRow("toolbox-commandbutton") << Pictures::ToolboxCommandButton << QByteArray("gif") << QSize(107, 356);
}

// Every picture is in the program's resources and Qt's own decoders read it as one image of its size.
void PicturesTest::decodes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.imageCount(), 1);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
}

void PicturesTest::transparency_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("minShare");
    QTest::addColumn<double>("maxShare");

    // The computer stands on the window's green; the others must hide what lies beneath them,
    // the icon too, whose mask leaves no pixel clear.
    QTest::newRow("icon") << Pictures::Icon << 0.0 << 0.0;
    QTest::newRow("computer") << Pictures::Computer << 0.25 << 0.45;
    QTest::newRow("side") << Pictures::Side << 0.0 << 0.0;
    QTest::newRow("toolbox-textbox") << Pictures::ToolboxTextBox << 0.0 << 0.0;
    QTest::newRow("toolbox-label") << Pictures::ToolboxLabel << 0.0 << 0.0;
    QTest::newRow("toolbox-picturebox") << Pictures::ToolboxPictureBox << 0.0 << 0.0;
    QTest::newRow("toolbox-commandbutton") << Pictures::ToolboxCommandButton << 0.0 << 0.0;
}

// The transparent palette entry decodes as alpha 0 and every other pixel as fully opaque.
void PicturesTest::transparency()
{
    QFETCH(QString, path);
    QFETCH(double, minShare);
    QFETCH(double, maxShare);

    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    qsizetype clear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (alpha != 0 && alpha != 255)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 has alpha %3").arg(x).arg(y).arg(alpha)));
            clear += alpha == 0;
        }
    }
    const double share = double(clear) / (image.width() * image.height());
    QVERIFY2(share >= minShare && share <= maxShare, qPrintable(QString::number(share)));
}

QTEST_GUILESS_MAIN(PicturesTest)
#include "tst_pictures.moc"
