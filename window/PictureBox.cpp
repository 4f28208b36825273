#include "window/PictureBox.h"

#include <QPainter>

namespace znatokus {

PictureBox::PictureBox(const QString &picturePath, QWidget *parent)
    : QFrame(parent)
    , m_picture(picturePath)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.drawPixmap(inside.topLeft(), m_picture);
}

} // namespace znatokus
