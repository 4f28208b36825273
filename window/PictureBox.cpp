#include "window/PictureBox.h"

#include <QImageReader>
#include <QPainter>

namespace znatokus {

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
    const QRect inside = contentsRect();
    if (!m_path.isEmpty()) {
        const QSize shown = m_whole.isValid() ? inside.size().boundedTo(m_whole) : inside.size();
        if (m_picture.isNull() || shown.width() > m_picture.width() || shown.height() > m_picture.height()) {
            QImageReader reader(m_path);
            m_whole = reader.size();
            reader.setClipRect(QRect(QPoint(), inside.size().boundedTo(m_whole)));
            m_picture = QPixmap::fromImage(reader.read());
        }
    }
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(inside);
    painter.drawPixmap(inside.topLeft(), m_picture);
}

} // namespace znatokus
