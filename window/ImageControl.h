#pragma once

#include <QPixmap>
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
    // Decoded at the first paint: the four question pictures, hidden at start,
    // then cost the opening screen nothing.
    QString m_path;
    QPixmap m_picture;
};

} // namespace znatokus
