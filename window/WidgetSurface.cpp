#include "window/WidgetSurface.h"

#include "window/Form1.h"

#include <QAbstractButton>
#include <QString>

namespace znatokus {

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

WidgetSurface::WidgetSurface(Form1 &form)
    : m_form(form)
{
}

void WidgetSurface::SetCaption(Control control, std::string_view text)
{
    m_form.SetCaption(control, FromUtf8(text));
}

void WidgetSurface::SetVisible(Control control, bool visible)
{
    m_form.Widget(control)->setVisible(visible);
}

void WidgetSurface::SetChecked(Control option, bool checked)
{
    auto *button = static_cast<QAbstractButton *>(m_form.Widget(option));
    // An auto-exclusive option refuses to be unchecked while it is the chosen one.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(exclusive && checked);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

bool WidgetSurface::IsChecked(Control option) const
{
    return static_cast<const QAbstractButton *>(m_form.Widget(option))->isChecked();
}

void WidgetSurface::MoveTo(Control control, int left, int top)
{
    // Outside its container the control is only clipped away: it stays visible
    // and keeps its place in the keyboard order.
    m_form.Widget(control)->move(PixelsFromTwips(left), PixelsFromTwips(top));
}

void WidgetSurface::PressButton(Control button)
{
    // click() runs the handler before it returns, also on a hidden button.
    static_cast<QAbstractButton *>(m_form.Widget(button))->click();
}

void WidgetSurface::ShowNotice(std::string_view text)
{
    m_form.ShowNotice(FromUtf8(text));
}

void WidgetSurface::EndProgram()
{
    m_form.close();
}

} // namespace znatokus
