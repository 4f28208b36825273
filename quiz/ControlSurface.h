#pragma once

#include "quiz/Control.h"

#include <string_view>

namespace znatokus {

// The whole of what the quiz may do to the window. Places are in twips
// (15 to a pixel at 96 dpi), inside the control's container. Texts are UTF-8.
class ControlSurface
{
public:
    virtual ~ControlSurface() = default;

    virtual void SetCaption(Control control, std::string_view text) = 0;
    virtual void SetVisible(Control control, bool visible) = 0;
    // Checking one option of the frame unchecks the others; raises no event.
    virtual void SetChecked(Control option, bool checked) = 0;
    virtual bool IsChecked(Control option) const = 0;
    virtual void MoveTo(Control control, int left, int top) = 0;
    // Raises the button's Click at once, also when it is hidden, and returns after it.
    virtual void PressButton(Control button) = 0;
    // Modal: returns once the pupil has dismissed the notice.
    virtual void ShowNotice(std::string_view text) = 0;
    virtual void EndProgram() = 0;
};

} // namespace znatokus
