#include "window/WidgetSurface.h"

#include "content/Texts.h"
#include "window/Form1.h"
#include "window/OptionButton.h"

#include <QByteArray>
#include <QPushButton>
#include <QString>

namespace znatokus {

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The quiz names only controls that can take the operation. A slip stops a debug
// build at once; a release build says so and leaves the window as it is.
bool WrongKind(bool fits, const char *operation, Control control, const char *wanted)
{
    if (fits)
        return false;
    const QByteArray message = QByteArray(operation) + ": " + QByteArray(ControlName(control).data()) + " is not " + wanted;
    qWarning("%s", message.constData());
    Q_ASSERT_X(false, "WidgetSurface", message.constData());
    return true;
}

bool InsideWindow(Control control)
{
    return KindOf(control) != ControlKind::Window;
}

} // namespace

WidgetSurface::WidgetSurface(Form1 &form)
    : m_form(form)
    , m_narration(form)
{
}

void WidgetSurface::SetCaption(Control control, std::string_view text)
{
    if (WrongKind(HasCaption(KindOf(control)), "SetCaption", control, "a control with a caption"))
        return;
    m_form.SetCaption(control, FromUtf8(text));
    // Two captions are written only as the quiz does what a pupil must hear: the prompt as it shows
    // a question, "Ответ принят" as it accepts an answer.
    if (control == Control::Label1 && !text.empty())
        m_narration.QuestionShown();
    else if (control == Control::Label7 && text == Texts::AnswerAccepted)
        m_narration.AnswerAccepted();
}

void WidgetSurface::SetVisible(Control control, bool visible)
{
    if (WrongKind(InsideWindow(control), "SetVisible", control, "a control inside the window"))
        return;
    m_form.Widget(control)->setVisible(visible);
}

void WidgetSurface::SetChecked(Control option, bool checked)
{
    OptionButton *button = m_form.Option(option);
    if (WrongKind(button, "SetChecked", option, "an option button"))
        return;
    // An auto-exclusive option refuses to be unchecked while it is the chosen one.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(exclusive && checked);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

bool WidgetSurface::IsChecked(Control option) const
{
    const OptionButton *button = m_form.Option(option);
    if (WrongKind(button, "IsChecked", option, "an option button"))
        return false;
    return button->isChecked();
}

void WidgetSurface::MoveTo(Control control, int left, int top)
{
    if (WrongKind(InsideWindow(control), "MoveTo", control, "a control inside the window"))
        return;
    // Outside its container the control is only clipped away: it stays visible
    // and keeps its place in the keyboard order.
    m_form.Widget(control)->move(PixelsFromTwips(left), PixelsFromTwips(top));
}

void WidgetSurface::PressButton(Control button)
{
    QPushButton *command = m_form.CommandButton(button);
    if (WrongKind(command, "PressButton", button, "a command button"))
        return;
    // click() runs the handler before it returns, also on a hidden button.
    command->click();
}

void WidgetSurface::ShowNotice(std::string_view text)
{
    m_form.ShowNotice(FromUtf8(text), m_narration.Notice(text));
}

void WidgetSurface::EndProgram()
{
    m_form.close();
}

} // namespace znatokus
