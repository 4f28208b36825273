/*
 * Replaces Qt's hit test with one that accepts the widget's whole rectangle.
 */
#include "window/form/OptionButton.h"

namespace znatokus {

OptionButton::OptionButton(QWidget *parent)
    : QRadioButton(parent)
{
}

bool OptionButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

} // namespace znatokus
