#include "window/ImageControl.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

namespace znatokus {

namespace {

// Qt's raster engine hands a stretched fill of more than 95 rows to a pool of threads, which
// it starts for the first such fill and which keep their stacks and malloc arenas; in bands
// of fewer rows a picture this small is painted on this thread alone.
constexpr int BandRows = 64;

} // namespace

ImageControl::ImageControl(const QString &picturePath, QWidget *parent)
    : QWidget(parent)
    , m_path(picturePath)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::paintEvent(QPaintEvent *event)
{
    // Not QPixmap(path), which would keep the decoded picture in QPixmapCache.
    const QPixmap picture = QPixmap::fromImage(QImageReader(m_path).read());
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect painted = event->rect() & rect();
    for (int top = painted.top(); top <= painted.bottom(); top += BandRows) {
        painter.setClipRect(QRect(painted.left(), top, painted.width(), BandRows));
        painter.drawPixmap(rect(), picture);
    }
}

} // namespace znatokus
