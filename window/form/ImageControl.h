#pragma once

#include <QString>
#include <QWidget>

namespace znatokus {

// A picture stretched to the control's size, each axis on its own. It fills no
// background, so transparent pixels show whatever lies beneath.
class ImageControl final : public QWidget
{
    Q_OBJECT

public:
    ImageControl(const QString &picturePath, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture at scale 1; a scaled screen gets its file drawn for the scale (Pictures::scaleFor).
    // Decoded at each paint and let go after it: the backing store keeps the pixels, the
    // control is seldom painted again, and so no decoded copy lies beside the photograph's
    // at the first frame. The four question pictures, hidden at start, cost it nothing.
    QString m_path;
};

} // namespace znatokus
