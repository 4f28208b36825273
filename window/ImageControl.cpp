#include "window/ImageControl.h"

#include <QPainter>

namespace znatokus {

ImageControl::ImageControl(const QString &picturePath, QWidget *parent)
    : QWidget(parent)
    , m_path(picturePath)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::paintEvent(QPaintEvent *)
{
    if (!m_path.isEmpty()) {
        m_picture = QPixmap(m_path);
        m_path.clear();
    }
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_picture);
}

} // namespace znatokus
