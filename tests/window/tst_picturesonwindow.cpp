#include "WindowFixture.h"

#include "assets/Pictures.h"
#include "window/PictureBox.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace znatokus;
using namespace znatokus::test;

namespace {

const QColor WindowGreen(0xC0, 0xFF, 0xC0);

QImage Argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage Grab(QWidget *widget)
{
    return Argb(widget->grab().toImage());
}

// The greatest difference of one channel between two colours.
int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The source pixels that a pixel of a picture stretched to a size may come from, whether the
// stretch takes the nearest pixel or blends neighbours: the 3 by 3 around where it falls.
QRect Footprint(QSize source, QSize size, int x, int y)
{
    const int u = int((x + 0.5) * source.width() / size.width());
    const int v = int((y + 0.5) * source.height() / size.height());
    return QRect(u - 1, v - 1, 3, 3) & QRect(QPoint(0, 0), source);
}

// A picture stretched to a size by bilinear filtering, then laid on the window's green: the smoothing
// the window is meant to draw, computed here on its own (pixel centres mapped onto pixel centres,
// edges held, premultiplied colour so that transparent pixels blend as they show).
QImage Bilinear(const QImage &picture, QSize size)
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

QString At(int x, int y, QRgb seen, QRgb wanted)
{
    return QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(QColor(seen).name(), QColor(wanted).name());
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
};

void PicturesOnWindow::photographAtNaturalSize()
{
    // The photograph shows unscaled from the top-left of the box's inside, and its rest is cut off at the border.
    auto *box = qobject_cast<QFrame *>(m_program->Widget(Control::Picture1));
    QVERIFY(box);
    const QImage photograph = Argb(QImage(Pictures::Title));
    const QRect inside = box->contentsRect();
    QVERIFY(inside.width() < photograph.width() && inside.height() < photograph.height());
    QVERIFY(inside.topLeft() != QPoint(0, 0)); // the border would hide nothing otherwise

    const QImage window = Grab(&m_program->form);
    const QPoint origin = box->geometry().topLeft() + inside.topLeft();
    for (int y = 0; y < inside.height(); ++y) {
        for (int x = 0; x < inside.width(); ++x) {
            const QRgb seen = window.pixel(origin.x() + x, origin.y() + y);
            if (Distance(seen, photograph.pixel(x, y)) > 2)
                QFAIL(qPrintable(At(x, y, seen, photograph.pixel(x, y))));
        }
    }

    // An empty box of the same look: its border is what must stand where the photograph goes on.
    PictureBox empty(QString(), &m_program->form);
    empty.setPalette(box->palette());
    empty.resize(box->size());
    const QImage border = Grab(&empty);
    for (int y = 0; y < box->height(); ++y) {
        for (int x = 0; x < box->width(); ++x) {
            if (inside.contains(x, y))
                continue;
            const QRgb seen = window.pixel(box->x() + x, box->y() + y);
            if (seen != border.pixel(x, y))
                QFAIL(qPrintable(At(x, y, seen, border.pixel(x, y))));
        }
    }
}

void PicturesOnWindow::computerOnWindowGreen()
{
    // Where the computer picture is transparent the window's light green shows, not white or black.
    QWidget *image = m_program->Widget(Control::Image1);
    const QImage picture = Argb(QImage(Pictures::Computer));
    const QImage window = Grab(&m_program->form);

    // A pixel of the control is clear whichever way it is resampled when all source pixels around it are.
    auto clearAround = [&](int x, int y) {
        const QRect around = Footprint(picture.size(), image->size(), x, y);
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
                    QFAIL(qPrintable(At(x, y, seen, WindowGreen.rgb())));
            } else {
                drawn += Distance(seen, WindowGreen.rgb()) > 16;
            }
        }
    }
    const int area = image->width() * image->height();
    QVERIFY2(clear > area / 5, qPrintable(QString::number(clear)));
    QVERIFY2(drawn > area / 3, qPrintable(QString::number(drawn)));
}

void PicturesOnWindow::stretched_data()
{
    AddStretchedPictureRows();
}

void PicturesOnWindow::stretched()
{
    // Each image fills its whole control with its picture, width and height scaled each on its own and
    // smoothed, not cut into doubled and dropped pixels: the window shows what bilinear filtering makes
    // of it, to within a few steps of rounding.
    QFETCH(Control, control);
    QFETCH(QString, picture);

    m_program->surface.SetVisible(control, true);
    QWidget *image = m_program->Widget(control);
    const QImage seen = Grab(&m_program->form).copy(image->geometry());
    const QImage wanted = Bilinear(QImage(picture), image->size());
    int off = 0;
    QString first;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            if (Distance(seen.pixel(x, y), wanted.pixel(x, y)) > 4 && !off++)
                first = At(x, y, seen.pixel(x, y), wanted.pixel(x, y));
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
    // A shown question picture covers the side picture wholly where it lies and leaves only its right strip.
    QFETCH(Control, question);
    QFETCH(int, strip);

    QWidget *side = m_program->Widget(Control::Image3);
    QWidget *image = m_program->Widget(question);
    const QImage before = Grab(&m_program->form);
    m_program->surface.SetVisible(question, true);
    const QImage after = Grab(&m_program->form);

    // The question picture has no transparent pixels, so alone it shows what the window must.
    const QImage own = Grab(image);
    QCOMPARE(after.copy(image->geometry()), own);
    QCOMPARE(side->geometry().right() - image->geometry().right(), strip);
    const QRect rest(image->geometry().right() + 1, side->y(), strip, side->height());
    QCOMPARE(after.copy(rest), before.copy(rest));
    QVERIFY(before.copy(image->geometry()) != own);
}

void PicturesOnWindow::windowIconIsProgramIcon()
{
    // The window's icon is the program icon, at its own 48 by 48 pixels. (That it is the icon installed
    // for the desktop is a fact of the two files, checked where they are.)
    const QImage shown = Argb(m_program->form.windowIcon().pixmap(48, 48).toImage());
    QCOMPARE(shown.size(), QSize(48, 48));
    QCOMPARE(shown, Argb(QImage(Pictures::Icon)));
}

QTEST_MAIN(PicturesOnWindow)
#include "tst_picturesonwindow.moc"
