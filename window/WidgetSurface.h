#pragma once

#include "quiz/ControlSurface.h"
#include "window/narration/Narration.h"

namespace znatokus {

// The quiz's control operations carried out on Form1's widgets, and the moments it tells passed on
// to the screen reader.
class WidgetSurface final : public ControlSurface
{
public:
    explicit WidgetSurface(Form1 &form);

    void SetCaption(CaptionedControl control, std::string_view text) override;
    void SetVisible(Control control, bool visible) override;
    void SetChecked(OptionButtonControl option, bool checked) override;
    bool IsChecked(OptionButtonControl option) const override;
    void MoveTo(Control control, int left, int top) override;
    void PressButton(CommandButtonControl button) override;
    void ShowNotice(std::string_view text, NoticePurpose purpose) override;
    void EndProgram() override;
    void questionShown() override;
    void answerAccepted() override;

private:
    Form1 &m_form;
    Narration m_narration;
};

} // namespace znatokus
