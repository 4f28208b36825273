#pragma once

#include <QFrame>
#include <QString>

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
    // The picture at scale 1; a scaled screen gets its file drawn for the scale (Pictures::scaleFor).
    // Decoded at each paint, only the rows and columns that the paint shows, and let go
    // after it: the backing store keeps the pixels, and the box is seldom painted again.
    QString m_path;
};

} // namespace znatokus
