#pragma once

#include <QRadioButton>

namespace znatokus {

// An option button that answers clicks anywhere on its row, not only on its
// mark and caption: the row runs on to the frame's right edge.
class OptionButton final : public QRadioButton
{
    Q_OBJECT

public:
    explicit OptionButton(QWidget *parent);

protected:
    bool hitButton(const QPoint &pos) const override;
};

} // namespace znatokus
