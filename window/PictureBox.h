#pragma once

#include <QFrame>
#include <QPixmap>

namespace znatokus {

// A sunken box showing its picture at natural size from the top-left of its
// inside, cut off where it does not fit. It takes the focus by Tab only, so a
// click into the photograph changes nothing.
class PictureBox final : public QFrame
{
    Q_OBJECT

public:
    PictureBox(const QString &picturePath, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Decoded at the first paint, and only as much of it as the inside shows; decoded
    // again should the inside ever grow past that.
    QString m_path;
    QSize m_whole;
    QPixmap m_picture;
};

} // namespace znatokus
