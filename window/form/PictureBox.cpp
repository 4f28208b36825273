#include "window/form/PictureBox.h"

#include "assets/PictureScale.h"

#include <QImage>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

namespace znatokus {

namespace {

// The photograph is decoded in this many bands of rows, each painted and let go before the
// next: only a band's rows are held at a time. Each band decodes the file again from its
// top, so more bands cost more decoding.
constexpr int Bands = 2;

} // namespace

PictureBox::PictureBox(const QString &picturePath, QWidget *parent)
    : QFrame(parent)
    , m_path(picturePath)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_path.isEmpty())
        return;
    // The file drawn for the screen: its pixels are the screen's where the ratio is a scale it
    // is drawn at, and are reduced smoothly where the ratio lies between.
    const double ratio = devicePixelRatioF();
    const int scale = Pictures::scaleFor(ratio);
    const bool exact = scale == ratio;
    const QString path = Pictures::atScale(m_path, scale);
    const QRect inside = contentsRect();
    QImageReader reader(path);
    const QRect whole(QPoint(), reader.size());
    // What is to be painted, in the picture's pixels at scale 1.
    const QRect shown = (event->rect() & inside).translated(-inside.topLeft()) & QRect(QPoint(), whole.size() / scale);
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    if (!exact)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A reduced band reads a little of its neighbours' rows, which the smoothing blends in at its edges.
    const int margin = exact ? 0 : 2 * scale;
    const int rows = (shown.height() + Bands - 1) / Bands;
    for (int top = shown.top(); top <= shown.bottom(); top += rows) {
        // A reader reads once.
        if (top != shown.top())
            reader.setFileName(path);
        const QRect band = QRect(shown.left(), top, shown.width(), rows) & shown;
        if (ratio == 1) {
            reader.setClipRect(band);
            painter.drawImage(inside.topLeft() + band.topLeft(), reader.read());
            continue;
        }
        const QRect source = QRect(band.topLeft() * scale, band.size() * scale).adjusted(-margin, -margin, margin, margin) & whole;
        reader.setClipRect(source);
        if (!exact)
            painter.setClipRect(band.translated(inside.topLeft()) & inside);
        // Where the band's rows of the file go, in the picture's pixels at scale 1.
        const QRectF target(QPointF(inside.topLeft()) + QPointF(source.topLeft()) / scale, QSizeF(source.size()) / scale);
        painter.drawPixmap(target, QPixmap::fromImage(reader.read()), QRectF());
    }
}

} // namespace znatokus
