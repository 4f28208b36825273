#include "window/WidgetSurface.h"

#include "window/desktop/ClientArea.h"
#include "window/form/Form1.h"
#include "window/form/OptionButton.h"
#include "window/form/Utf8.h"

#include <QPushButton>

namespace znatokus {

WidgetSurface::WidgetSurface(Form1 &form)
    : m_form(form)
    , m_narration(form)
{
}

void WidgetSurface::SetCaption(CaptionedControl control, std::string_view text)
{
    m_form.SetCaption(control, fromUtf8(text));
}

void WidgetSurface::SetVisible(Control control, bool visible)
{
    m_form.widget(control)->setVisible(visible);
}

void WidgetSurface::SetChecked(OptionButtonControl option, bool checked)
{
    OptionButton *button = m_form.option(option);
    // An auto-exclusive option refuses to be unchecked while it is the chosen one.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(exclusive && checked);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

bool WidgetSurface::IsChecked(OptionButtonControl option) const
{
    return m_form.option(option)->isChecked();
}

void WidgetSurface::MoveTo(Control control, int left, int top)
{
    // Outside its container the control is only clipped away: it stays visible
    // and keeps its place in the keyboard order.
    m_form.widget(control)->move(pixelsFromTwips(left), pixelsFromTwips(top));
}

void WidgetSurface::PressButton(CommandButtonControl button)
{
    // click() runs the handler before it returns, also on a hidden button.
    m_form.commandButton(button)->click();
}

void WidgetSurface::ShowNotice(std::string_view text, NoticePurpose purpose)
{
    m_form.ShowNotice(fromUtf8(text), m_narration.notice(text, purpose));
}

void WidgetSurface::EndProgram()
{
    m_form.close();
}

void WidgetSurface::questionShown()
{
    m_narration.questionShown();
}

void WidgetSurface::answerAccepted()
{
    m_narration.answerAccepted();
}

} // namespace znatokus
