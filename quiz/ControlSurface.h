#pragma once

#include "quiz/Control.h"

#include <cstdint>
#include <string_view>

namespace znatokus {

// What a notice is for. A refusal says only its text; the notice that ends the run carries the result.
enum class NoticePurpose : std::uint8_t { Refusal, Result };

// The whole of what the quiz may do to the window. Places are in twips
// (15 to a pixel at 96 dpi), inside the control's container. Texts are UTF-8.
class ControlSurface
{
public:
    virtual ~ControlSurface() = default;

    virtual void SetCaption(CaptionedControl control, std::string_view text) = 0;
    virtual void SetVisible(Control control, bool visible) = 0;
    // Checking one option of the frame unchecks the others; raises no event.
    virtual void SetChecked(OptionButtonControl option, bool checked) = 0;
    virtual bool IsChecked(OptionButtonControl option) const = 0;
    virtual void MoveTo(Control control, int left, int top) = 0;
    // Raises the button's Click at once, also when it is hidden, and returns after it.
    virtual void PressButton(CommandButtonControl button) = 0;
    // Modal: returns once the pupil has dismissed the notice.
    virtual void ShowNotice(std::string_view text, NoticePurpose purpose) = 0;
    virtual void EndProgram() = 0;

    // The moments a pupil who cannot see the window must hear, told once the window shows them.
    // A question, its number, prompt, answers and picture, is on screen.
    virtual void questionShown() = 0;
    // An answer has been accepted: the error count and "Ответ принят" are on screen.
    virtual void answerAccepted() = 0;
};

} // namespace znatokus
