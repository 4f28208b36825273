#include "assets/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <utility>

class PicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureNamed();
    void scaleForRatio_data();
    void scaleForRatio();
    void decodes_data();
    void decodes();
    void transparency_data();
    void transparency();
};

// The window's pictures with their sizes at scale 1.
const QList<std::pair<QString, QSize>> &windowPictures()
{
    static const QList<std::pair<QString, QSize>> pictures = {
        {Pictures::Title, {540, 360}},
        {Pictures::Computer, {99, 54}},
        {Pictures::Side, {156, 315}},
        {Pictures::ToolboxTextBox, {107, 356}},
        {Pictures::ToolboxLabel, {107, 356}},
        {Pictures::ToolboxPictureBox, {107, 356}},
        {Pictures::ToolboxCommandButton, {107, 356}},
    };
    return pictures;
}

// The program carries exactly the pictures that Pictures names, each once, and each picture of the
// window at every scale.
void PicturesTest::everyPictureNamed()
{
    QStringList paths = Pictures::all();
    for (const QString &path : Pictures::scaled())
        for (int scale : Pictures::Scales)
            if (scale != 1)
                paths << Pictures::atScale(path, scale);
    QStringList named;
    for (const QString &path : paths) {
        QVERIFY2(QFileInfo(path).path() == QLatin1String(":/pictures"), qPrintable(path));
        named << QFileInfo(path).fileName();
    }
    named.sort();
    QCOMPARE(QDir(QStringLiteral(":/pictures")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), named);
}

void PicturesTest::scaleForRatio_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("side");

    // A picture is never enlarged on screen: the file drawn at the scale at or above the ratio, or the largest.
    QTest::newRow("75 %") << 0.75 << 1 << ":/pictures/side.gif";
    QTest::newRow("100 %") << 1.0 << 1 << ":/pictures/side.gif";
    QTest::newRow("100 % with rounding") << 1.0000001 << 1 << ":/pictures/side.gif";
    QTest::newRow("110 %") << 1.1 << 2 << ":/pictures/side@2x.gif";
    QTest::newRow("125 %") << 1.25 << 2 << ":/pictures/side@2x.gif";
    QTest::newRow("150 %") << 1.5 << 2 << ":/pictures/side@2x.gif";
    QTest::newRow("200 %") << 2.0 << 2 << ":/pictures/side@2x.gif";
    QTest::newRow("200 % with rounding") << 2.0000001 << 2 << ":/pictures/side@2x.gif";
    QTest::newRow("300 %") << 3.0 << 2 << ":/pictures/side@2x.gif";
}

void PicturesTest::scaleForRatio()
{
    QFETCH(double, ratio);
    QFETCH(int, scale);
    QFETCH(QString, side);

    QCOMPARE(Pictures::scaleFor(ratio), scale);
    QCOMPARE(Pictures::atScale(Pictures::Side, Pictures::scaleFor(ratio)), side);
    QCOMPARE(Pictures::atScale(QStringLiteral(":/pictures/title.jpg"), 2), QStringLiteral(":/pictures/title@2x.jpg"));
}

void PicturesTest::decodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("icon") << Pictures::Icon << QByteArray("ico") << QSize(48, 48);
    for (const auto &[path, size] : windowPictures()) {
        for (int scale : Pictures::Scales) {
            const QString file = Pictures::atScale(path, scale);
            QTest::newRow(qPrintable(QFileInfo(file).fileName()))
                << file << QByteArray(path.endsWith(QLatin1String(".jpg")) ? "jpeg" : "gif") << size * scale;
        }
    }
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
    for (const auto &[path, size] : windowPictures()) {
        if (path == Pictures::Title)
            continue;
        const double share = path == Pictures::Computer ? 0.25 : 0.0;
        for (int scale : Pictures::Scales) {
            const QString file = Pictures::atScale(path, scale);
            QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file << share << (share ? 0.45 : 0.0);
        }
    }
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
