#pragma once

#include "quiz/ControlSurface.h"
#include "window/Narration.h"

namespace znatokus {

// The quiz's control operations carried out on Form1's widgets, and told to the screen reader as
// what the quiz has done.
class WidgetSurface final : public ControlSurface
{
public:
    explicit WidgetSurface(Form1 &form);

    void SetCaption(Control control, std::string_view text) override;
    void SetVisible(Control control, bool visible) override;
    void SetChecked(Control option, bool checked) override;
    bool IsChecked(Control option) const override;
    void MoveTo(Control control, int left, int top) override;
    void PressButton(Control button) override;
    void ShowNotice(std::string_view text) override;
    void EndProgram() override;

private:
    Form1 &m_form;
    Narration m_narration;
};

} // namespace znatokus
