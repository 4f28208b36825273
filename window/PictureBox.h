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
    QPixmap m_picture;
};

} // namespace znatokus
