#include "window/form/ImageControl.h"

#include "assets/PictureScale.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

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
    // The picture drawn for the screen's scale, or the nearest above, stretched from there.
    // Not QPixmap(path), which would keep the decoded picture in QPixmapCache.
    const double ratio = devicePixelRatioF();
    const QPixmap picture =
        QPixmap::fromImage(QImageReader(Pictures::atScale(m_path, Pictures::scaleFor(ratio))).read());
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Bands of at most BandRows rows of the screen, which on a scaled screen are fewer of the
    // control's own.
    const int rows = ratio == 1 ? BandRows : std::max(1, int(BandRows / ratio));
    const QRect painted = event->rect() & rect();
    for (int top = painted.top(); top <= painted.bottom(); top += rows) {
        painter.setClipRect(QRect(painted.left(), top, painted.width(), rows));
        painter.drawPixmap(rect(), picture);
    }
}

} // namespace znatokus
