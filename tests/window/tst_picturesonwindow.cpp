#include "WindowFixture.h"

#include "assets/Pictures.h"
#include "window/form/PictureBox.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace znatokus;
using namespace znatokus::test;

namespace {

const QColor WindowGreen(0xC0, 0xFF, 0xC0);

QImage argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage grab(QWidget *widget)
{
    return argb(widget->grab().toImage());
}

// What the window shows now: its backing store, where each repaint lands as the window made it.
QImage shown(QWidget &window)
{
    return argb(window.screen()->grabWindow(window.winId()).toImage());
}

// The greatest difference of one channel between two colours.
int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A picture laid on the window's green at its own size, as its transparent pixels must show there.
QImage onGreen(const QString &path)
{
    QImage picture(path);
    picture.setDevicePixelRatio(1); // Qt reads a file named @2x as one of ratio 2
    QImage onGreen(picture.size(), QImage::Format_ARGB32);
    onGreen.fill(WindowGreen);
    QPainter painter(&onGreen);
    painter.drawImage(0, 0, picture);
    return onGreen;
}

// The source pixels that a pixel of a picture stretched to a size may come from, whether the
// stretch takes the nearest pixel or blends neighbours: the 3 by 3 around where it falls.
QRect footprint(QSize source, QSize size, int x, int y)
{
    const int u = int((x + 0.5) * source.width() / size.width());
    const int v = int((y + 0.5) * source.height() / size.height());
    return QRect(u - 1, v - 1, 3, 3) & QRect(QPoint(0, 0), source);
}

// A picture stretched to a size by bilinear filtering, then laid on the window's green: the smoothing
// the window is meant to draw, computed here on its own (pixel centres mapped onto pixel centres,
// edges held, premultiplied colour so that transparent pixels blend as they show).
QImage bilinear(const QImage &picture, QSize size)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = source.width(), sh = source.height();
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const double fy = std::clamp((y + 0.5) * sh / size.height() - 0.5, 0.0, double(sh - 1));
        const int y0 = int(fy), y1 = std::min(y0 + 1, sh - 1);
        const double wy = fy - y0;
        for (int x = 0; x < size.width(); ++x) {
            const double fx = std::clamp((x + 0.5) * sw / size.width() - 0.5, 0.0, double(sw - 1));
            const int x0 = int(fx), x1 = std::min(x0 + 1, sw - 1);
            const double wx = fx - x0;
            double channel[4] = {};
            const QRgb corners[4] = {source.pixel(x0, y0), source.pixel(x1, y0), source.pixel(x0, y1), source.pixel(x1, y1)};
            const double weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
            for (int i = 0; i < 4; ++i) {
                channel[0] += weights[i] * qRed(corners[i]);
                channel[1] += weights[i] * qGreen(corners[i]);
                channel[2] += weights[i] * qBlue(corners[i]);
                channel[3] += weights[i] * qAlpha(corners[i]);
            }
            const double clear = 1 - channel[3] / 255;
            out.setPixel(x, y, qRgb(int(std::lround(channel[0] + clear * WindowGreen.red())),
                                    int(std::lround(channel[1] + clear * WindowGreen.green())),
                                    int(std::lround(channel[2] + clear * WindowGreen.blue()))));
        }
    }
    return out;
}

QString at(int x, int y, QRgb seen, QRgb wanted)
{
    return QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(QColor(seen).name(), QColor(wanted).name());
}

// The tests of the window's own pixels at scale 1 run on an unscaled screen; on a scaled one
// (QT_SCALE_FACTOR, as CTest runs this program a second time) the tests of its device pixels run.
bool scaledScreen(const QWidget &window)
{
    return window.devicePixelRatioF() != 1;
}

#define ON_UNSCALED_SCREEN()                                                                                           \
    do {                                                                                                               \
        if (scaledScreen(m_program->form))                                                                             \
            QSKIP("checked in device pixels on a scaled screen");                                                      \
    } while (false)

#define ON_SCALED_SCREEN()                                                                                             \
    do {                                                                                                               \
        if (!scaledScreen(m_program->form))                                                                            \
            QSKIP("scale 1 is checked pixel for pixel above");                                                         \
    } while (false)

// The scale of the files a screen of this ratio must get, for the screens CTest runs this program
// on: 200 % gets the pictures drawn at twice the size, and so does 125 %, as the nearest drawn at
// or above it (a picture is reduced to fit, never blown up). 0 for a screen without an expectation.
int drawnScale(double ratio)
{
    return qFuzzyCompare(ratio, 2.0) || qFuzzyCompare(ratio, 1.25) ? 2 : 0;
}

// A widget's place in a grab of the window at a device pixel ratio: the device pixels that it
// covers whole.
QRect devicePixels(const QRect &logical, double ratio)
{
    const int left = int(std::ceil(logical.left() * ratio)), top = int(std::ceil(logical.top() * ratio));
    const int right = int(std::floor((logical.right() + 1) * ratio)), bottom = int(std::floor((logical.bottom() + 1) * ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The source pixels that device pixel (x, y) of `device`, a picture stretched over `stretched`
// device pixels from `origin` (fractional on a fractional ratio), may come from: the 3 by 3
// around where it falls, or 5 by 5 where the picture is reduced by a fraction, as then a
// device pixel spans more than one source pixel and the stretch may start between two.
QRect deviceFootprint(QSize source, QRectF stretched, int x, int y, int reach)
{
    const int u = int((x + 0.5 - stretched.left()) * source.width() / stretched.width());
    const int v = int((y + 0.5 - stretched.top()) * source.height() / stretched.height());
    return QRect(u - reach, v - reach, 2 * reach + 1, 2 * reach + 1) & QRect(QPoint(0, 0), source);
}

// The first device pixel of `area` in `grab` that `picture`, stretched over `stretched` device
// pixels, cannot have put there within 2 levels; empty when every pixel is such.
QString firstStray(const QImage &grab, const QRect &area, const QImage &picture, QRectF stretched, int reach)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb seen = grab.pixel(x, y);
            const QRect from = deviceFootprint(picture.size(), stretched, x, y, reach);
            if (!withinRange(seen, picture, from, 2))
                return at(x, y, seen, picture.pixel(from.center()));
        }
    }
    return {};
}

// The mean difference per channel over `area` of `grab` from `picture` stretched smoothly to `stretched`.
double meanDifference(const QImage &grab, const QRect &area, const QImage &picture, QRectF stretched)
{
    QImage drawn(grab.size(), QImage::Format_ARGB32);
    drawn.fill(WindowGreen);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(stretched, picture);
    }
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = grab.pixel(x, y), b = drawn.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    return sum / (3.0 * area.width() * area.height());
}

} // namespace

class PicturesOnWindow : public ProgramTest
{
    Q_OBJECT

private slots:
    void photographAtNaturalSize();
    void computerOnWindowGreen();
    void stretched_data();
    void stretched();
    void questionPictureHidesSidePicture_data();
    void questionPictureHidesSidePicture();
    void windowIconIsProgramIcon();
    void photographOnScaledScreen();
    void stretchedOnScaledScreen_data();
    void stretchedOnScaledScreen();
};

void PicturesOnWindow::photographAtNaturalSize()
{
    ON_UNSCALED_SCREEN();
    // The photograph shows unscaled from the top-left of the box's inside, and its rest is cut off at the border.
    auto *box = qobject_cast<QFrame *>(m_program->widget(Control::Picture1));
    QVERIFY(box);
    const QImage photograph = argb(QImage(Pictures::Title));
    const QRect inside = box->contentsRect();
    QVERIFY(inside.width() < photograph.width() && inside.height() < photograph.height());
    QVERIFY(inside.topLeft() != QPoint(0, 0)); // the border would hide nothing otherwise

    const QImage window = grab(&m_program->form);
    const QPoint origin = box->geometry().topLeft() + inside.topLeft();
    for (int y = 0; y < inside.height(); ++y) {
        for (int x = 0; x < inside.width(); ++x) {
            const QRgb seen = window.pixel(origin.x() + x, origin.y() + y);
            if (distance(seen, photograph.pixel(x, y)) > 2)
                QFAIL(qPrintable(at(x, y, seen, photograph.pixel(x, y))));
        }
    }

    // An empty box of the same look: its border is what must stand where the photograph goes on.
    PictureBox empty(QString(), &m_program->form);
    empty.setPalette(box->palette());
    empty.resize(box->size());
    const QImage border = grab(&empty);
    for (int y = 0; y < box->height(); ++y) {
        for (int x = 0; x < box->width(); ++x) {
            if (inside.contains(x, y))
                continue;
            const QRgb seen = window.pixel(box->x() + x, box->y() + y);
            if (seen != border.pixel(x, y))
                QFAIL(qPrintable(at(x, y, seen, border.pixel(x, y))));
        }
    }
}

void PicturesOnWindow::computerOnWindowGreen()
{
    ON_UNSCALED_SCREEN();
    // Where the computer picture is transparent the window's light green shows, not white or black.
    QWidget *image = m_program->widget(Control::Image1);
    const QImage picture = argb(QImage(Pictures::Computer));
    const QImage window = grab(&m_program->form);

    // A pixel of the control is clear whichever way it is resampled when all source pixels around it are.
    auto clearAround = [&](int x, int y) {
        const QRect around = footprint(picture.size(), image->size(), x, y);
        for (int v = around.top(); v <= around.bottom(); ++v)
            for (int u = around.left(); u <= around.right(); ++u)
                if (qAlpha(picture.pixel(u, v)) != 0)
                    return false;
        return true;
    };
    int clear = 0, drawn = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            const QRgb seen = window.pixel(image->x() + x, image->y() + y);
            if (clearAround(x, y)) {
                ++clear;
                if (seen != WindowGreen.rgb())
                    QFAIL(qPrintable(at(x, y, seen, WindowGreen.rgb())));
            } else {
                drawn += distance(seen, WindowGreen.rgb()) > 16;
            }
        }
    }
    const int area = image->width() * image->height();
    QVERIFY2(clear > area / 5, qPrintable(QString::number(clear)));
    QVERIFY2(drawn > area / 3, qPrintable(QString::number(drawn)));
}

void PicturesOnWindow::stretched_data()
{
    addStretchedPictureRows();
}

void PicturesOnWindow::stretched()
{
    ON_UNSCALED_SCREEN();
    // Each image fills its whole control with its picture, width and height scaled each on its own and
    // smoothed, not cut into doubled and dropped pixels: the window shows what bilinear filtering makes
    // of it, to within a few steps of rounding.
    QFETCH(Control, control);
    QFETCH(QString, picture);

    m_program->surface.SetVisible(control, true);
    QWidget *image = m_program->widget(control);
    const QImage seen = grab(&m_program->form).copy(image->geometry());
    const QImage wanted = bilinear(QImage(picture), image->size());
    int off = 0;
    QString first;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            if (distance(seen.pixel(x, y), wanted.pixel(x, y)) > 4 && !off++)
                first = at(x, y, seen.pixel(x, y), wanted.pixel(x, y));
        }
    }
    QVERIFY2(off == 0, qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(off).arg(first)));
}

void PicturesOnWindow::questionPictureHidesSidePicture_data()
{
    QTest::addColumn<Control>("question");
    QTest::addColumn<int>("strip"); // pixels of the side picture left at the question picture's right

    QTest::newRow("Image4") << Control::Image4 << 0;
    QTest::newRow("Image5") << Control::Image5 << 8;
    QTest::newRow("Image6") << Control::Image6 << 8;
    QTest::newRow("Image7") << Control::Image7 << 8;
}

void PicturesOnWindow::questionPictureHidesSidePicture()
{
    ON_UNSCALED_SCREEN();
    // A shown question picture covers the side picture wholly where it lies and leaves only its right strip.
    QFETCH(Control, question);
    QFETCH(int, strip);

    QWidget *side = m_program->widget(Control::Image3);
    QWidget *image = m_program->widget(question);
    const QImage before = grab(&m_program->form);
    const QImage shownBefore = shown(m_program->form);
    m_program->surface.SetVisible(question, true);
    const QImage after = grab(&m_program->form);

    // The question picture has no transparent pixels, so alone it shows what the window must.
    const QImage own = grab(image);
    QCOMPARE(after.copy(image->geometry()), own);
    QCOMPARE(side->geometry().right() - image->geometry().right(), strip);
    const QRect rest(image->geometry().right() + 1, side->y(), strip, side->height());
    QCOMPARE(after.copy(rest), before.copy(rest));
    QVERIFY(before.copy(image->geometry()) != own);

    // Hidden again, it leaves the window to repaint only what it covered, a part of the side
    // picture where it is narrower: that part shows the side picture as the rest does, not the
    // whole of it squeezed in. (A grab repaints whole controls; the window's own pixels are its
    // backing store's.)
    QTRY_COMPARE(shown(m_program->form).copy(image->geometry()), own);
    m_program->surface.SetVisible(question, false);
    QTRY_VERIFY(shown(m_program->form).copy(image->geometry()) != own); // repainted
    QCOMPARE(shown(m_program->form).copy(side->geometry()), shownBefore.copy(side->geometry()));
}

void PicturesOnWindow::windowIconIsProgramIcon()
{
    // The window's icon is the program icon, at its own 48 by 48 pixels. (That it is the icon installed
    // for the desktop is a fact of the two files, checked where they are.)
    const QImage shown = argb(m_program->form.windowIcon().pixmap(48, 48).toImage());
    QCOMPARE(shown.size(), QSize(48, 48));
    QCOMPARE(shown, argb(QImage(Pictures::Icon)));
}

void PicturesOnWindow::photographOnScaledScreen()
{
    // The photograph drawn for the screen fills the box's inside at its natural size, and no more: pixel
    // for pixel where the screen's ratio is a scale it is drawn at, reduced smoothly where it lies between.
    ON_SCALED_SCREEN();
    auto *box = qobject_cast<QFrame *>(m_program->widget(Control::Picture1));
    QVERIFY(box);
    const double ratio = m_program->form.devicePixelRatioF();
    const int scale = drawnScale(ratio);
    QVERIFY(scale);
    const QImage photograph = argb(QImage(QStringLiteral(":/pictures/title@2x.jpg")));
    QCOMPARE(photograph.size(), QSize(540, 360) * scale);
    const QImage window = grab(&m_program->form);
    const QRect inside = box->contentsRect().translated(box->pos());
    const QRect area = devicePixels(inside, ratio);
    const QRectF stretched(QPointF(inside.topLeft()) * ratio, QSizeF(photograph.size()) * ratio / scale);
    const int reach = scale == ratio ? 0 : 2;
    if (const QString stray = firstStray(window, area, photograph, stretched, reach); !stray.isEmpty())
        QFAIL(qPrintable(stray));

    // Reduced, it is smoothed: close to the file drawn smoothly to the same place, not merely made of its pixels.
    if (scale != ratio) {
        QImage onGreen = photograph;
        onGreen.setDevicePixelRatio(1);
        const double off = meanDifference(window, area, onGreen, stretched);
        QVERIFY2(off < 2, qPrintable(QStringLiteral("%1 from the photograph reduced smoothly").arg(off)));
    }

    // Around the inside stands the border of an empty box of the same look, untouched by the
    // photograph (but for the screen's pixels that the inside's edge cuts).
    PictureBox empty(QString(), &m_program->form);
    empty.setPalette(box->palette());
    empty.resize(box->size());
    const QImage border = grab(&empty);
    const QPoint origin = devicePixels(box->geometry(), ratio).topLeft();
    QCOMPARE(QPointF(origin), QPointF(box->pos()) * ratio); // the box starts on a whole pixel of the screen
    const QRect cut = area.adjusted(-1, -1, 1, 1);
    for (int y = 0; y < border.height(); ++y) {
        for (int x = 0; x < border.width(); ++x) {
            if (cut.contains(origin + QPoint(x, y)))
                continue;
            const QRgb seen = window.pixel(origin.x() + x, origin.y() + y);
            if (seen != border.pixel(x, y))
                QFAIL(qPrintable(at(origin.x() + x, origin.y() + y, seen, border.pixel(x, y))));
        }
    }
}

void PicturesOnWindow::stretchedOnScaledScreen_data()
{
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("drawn"); // the file drawn at twice the size
    QTest::newRow("Image1") << Control::Image1 << Pictures::Computer << QStringLiteral(":/pictures/computer@2x.gif");
    QTest::newRow("Image3") << Control::Image3 << Pictures::Side << QStringLiteral(":/pictures/side@2x.gif");
    QTest::newRow("Image4") << Control::Image4 << Pictures::ToolboxTextBox
                            << QStringLiteral(":/pictures/toolbox-textbox@2x.gif");
    QTest::newRow("Image5") << Control::Image5 << Pictures::ToolboxLabel << QStringLiteral(":/pictures/toolbox-label@2x.gif");
    QTest::newRow("Image6") << Control::Image6 << Pictures::ToolboxPictureBox
                            << QStringLiteral(":/pictures/toolbox-picturebox@2x.gif");
    QTest::newRow("Image7") << Control::Image7 << Pictures::ToolboxCommandButton
                            << QStringLiteral(":/pictures/toolbox-commandbutton@2x.gif");
}

void PicturesOnWindow::stretchedOnScaledScreen()
{
    // Each image fills its control with the picture drawn for the screen, stretched as at scale 1; what it
    // shows is that drawing, not the scale-1 picture blown up, which lies much farther from it.
    ON_SCALED_SCREEN();
    QFETCH(Control, control);
    QFETCH(QString, picture);
    QFETCH(QString, drawn);

    m_program->surface.SetVisible(control, true);
    QWidget *image = m_program->widget(control);
    const double ratio = m_program->form.devicePixelRatioF();
    const int scale = drawnScale(ratio);
    QVERIFY(scale);
    const QImage fine = onGreen(drawn);
    QCOMPARE(fine.size(), QImage(picture).size() * scale);
    const QImage window = grab(&m_program->form);
    const QRect area = devicePixels(image->geometry(), ratio);
    const QRectF stretched(QPointF(image->pos()) * ratio, QSizeF(image->size()) * ratio);
    const int reach = scale == ratio ? 1 : 2;
    if (const QString stray = firstStray(window, area, fine, stretched, reach); !stray.isEmpty())
        QFAIL(qPrintable(stray));
    const double fromFine = meanDifference(window, area, fine, stretched);
    const double fromCoarse = meanDifference(window, area, onGreen(picture), stretched);
    QVERIFY2(fromFine < fromCoarse / 2, qPrintable(QStringLiteral("%1 from the drawing for the screen, %2 from scale 1")
                                                       .arg(fromFine)
                                                       .arg(fromCoarse)));
}

QTEST_MAIN(PicturesOnWindow)
#include "tst_picturesonwindow.moc"
