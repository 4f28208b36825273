#include "window/PictureBox.h"

#include <QImage>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>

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
    const QRect inside = contentsRect();
    QImageReader reader(m_path);
    // What is to be painted, in the picture's own pixels.
    const QRect shown = (event->rect() & inside).translated(-inside.topLeft()) & QRect(QPoint(), reader.size());
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    const int rows = (shown.height() + Bands - 1) / Bands;
    for (int top = shown.top(); top <= shown.bottom(); top += rows) {
        // A reader reads once.
        if (top != shown.top())
            reader.setFileName(m_path);
        const QRect band = QRect(shown.left(), top, shown.width(), rows) & shown;
        reader.setClipRect(band);
        painter.drawImage(inside.topLeft() + band.topLeft(), reader.read());
    }
}

} // namespace znatokus
