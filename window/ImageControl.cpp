#include "window/ImageControl.h"

#include <QPainter>

namespace znatokus {

ImageControl::ImageControl(const QString &picturePath, QWidget *parent)
    : QWidget(parent)
    , m_picture(picturePath)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_picture);
}

} // namespace znatokus
