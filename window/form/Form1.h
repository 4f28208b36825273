#pragma once

#include "quiz/Control.h"
#include "window/form/NoticeReading.h"

#include <QString>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;

namespace znatokus {

class OptionButton;
class Quiz;

// The quiz's only window with every one of its controls.
class Form1 final : public QWidget
{
    Q_OBJECT

public:
    Form1();

    // The widget of a control; Form1 itself for Control::Form1.
    QWidget *widget(Control control) const;

    // A control as the widget of its kind; null for a control of another kind.
    QPushButton *commandButton(Control control) const;
    OptionButton *option(Control control) const;
    QLabel *label(Control control) const;
    QGroupBox *frame(Control control) const;

    // Wires the four buttons' clicks to the quiz's actions.
    void connectTo(Quiz &quiz);

    // Places the client area, keeps the window off the task bar, shows it with
    // the focus on the start button.
    void open();

    // Replaces what a label, an option, a button or the frame shows.
    void SetCaption(Control control, const QString &text);

    // A modal question box owned by the window; returns once it is dismissed.
    void ShowNotice(const QString &text, const NoticeReading &reading);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::array<QWidget *, ControlCount> m_widgets{};
};

} // namespace znatokus
