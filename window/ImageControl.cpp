#include "window/ImageControl.h"

#include "assets/Pictures.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cmath>

namespace znatokus {

namespace {

// Qt's raster engine hands a stretched fill of more than 95 rows of the screen to a pool of
// threads, which it starts for the first such fill and which keep their stacks and malloc
// arenas; in bands of fewer rows a picture this small is painted on this thread alone.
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
    const double ratio = devicePixelRatioF();
    const QPixmap picture =
        QPixmap::fromImage(QImageReader(Pictures::AtScale(m_path, Pictures::ScaleFor(ratio))).read());
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect painted = event->rect() & rect();
    if (ratio == 1) {
        for (int top = painted.top(); top <= painted.bottom(); top += BandRows) {
            painter.setClipRect(QRect(painted.left(), top, painted.width(), BandRows));
            painter.drawPixmap(rect(), picture);
        }
        return;
    }
    // On a scaled screen the bands are counted in the screen's pixels, so whole rows of it,
    // and the picture drawn for the nearest scale above is stretched from there.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const QRectF target(QPointF(0, 0), QSizeF(size()) * ratio);
    const int top = int(std::floor(painted.top() * ratio));
    const int bottom = int(std::ceil((painted.bottom() + 1) * ratio));
    const int left = int(std::floor(painted.left() * ratio));
    const int width = int(std::ceil((painted.right() + 1) * ratio)) - left;
    for (int y = top; y < bottom; y += BandRows) {
        painter.setClipRect(QRect(left, y, width, std::min(BandRows, bottom - y)));
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }
}

} // namespace znatokus
