/*
 * Stands in for the quiz window in tests: each call the quiz makes through ControlSurface changes
 * a plain table of control states that a test can read back. The same calls are also written, in
 * order, as lines of text in one log, so a test can check sequence as well as outcome. The pupil's
 * side comes in through choose, which sets an option without logging, and through onPress, which
 * hands a button press back to the quiz. Notices and the counters are kept whether or not logging
 * is on.
 */
#pragma once

#include "content/Texts.h"
#include "quiz/ControlSurface.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace znatokus::test {

struct ControlState
{
    std::string caption;
    bool visible = true;
    bool checked = false;
    int left = 0;
    int top = 0;
};

// A headless window: keeps every control's state and, when asked, the sequence of operations.
class RecordingSurface final : public ControlSurface
{
public:
    RecordingSurface()
    {
        // Controls not named here start visible through ControlState's default. The constructor
        // writes states directly instead of calling the overrides, so the log is still empty when
        // a test begins.
        for (Control c : {Control::Command4, Control::Option1, Control::Option2, Control::Option3, Control::Option4,
                          Control::Image4, Control::Image5, Control::Image6, Control::Image7})
            at(c).visible = false;
        // All four options start on one spot. A layout moves three of them, and the one it leaves
        // is still at 360, 360.
        for (int n = 1; n <= 4; ++n)
            place(optionControl(n), 360, 360);
        place(Control::Command4, 5280, 5040);
        place(Control::Command1, 5640, 5040);
        place(Control::Picture1, 2640, 1200);
        at(Control::Command1).caption = Texts::StartCaption;
        at(Control::Command2).caption = Texts::CheckCaption;
        at(Control::Command3).caption = Texts::ExitCaption;
        at(Control::Command4).caption = Texts::NextCaption;
        at(Control::Label5).caption = Texts::QuestionNumberCaption;
        at(Control::Label3).caption = Texts::ErrorCountCaption;
        at(Control::Label2).caption = Texts::Footer;
    }

    ControlState &at(Control c) { return controls[static_cast<std::size_t>(index(c))]; }
    const ControlState &at(Control c) const { return controls[static_cast<std::size_t>(index(c))]; }

    // What the pupil does: choose one option of the frame (the others are unchosen).
    void choose(int number)
    {
        // A number outside 1..4, such as 0, matches no option and so clears all four.
        for (int n = 1; n <= 4; ++n)
            at(optionControl(n)).checked = n == number;
    }
    int chosen() const
    {
        for (int n = 1; n <= 4; ++n)
            if (at(optionControl(n)).checked)
                return n;
        return 0;
    }

    void SetCaption(CaptionedControl c, std::string_view text) override
    {
        at(c).caption = std::string(text);
        if (logging)
            record("SetCaption " + name(c) + " \"" + std::string(text) + "\"");
    }
    void SetVisible(Control c, bool visible) override
    {
        require(kindOf(c) != ControlKind::Window, "SetVisible", c, "a control inside the window");
        at(c).visible = visible;
        if (logging)
            record("SetVisible " + name(c) + (visible ? " 1" : " 0"));
    }
    void SetChecked(OptionButtonControl option, bool checked) override
    {
        // Checking one option clears the others, as a group of radio buttons does. Unchecking
        // touches only the given one, so the group can end with none chosen.
        if (checked)
            for (OptionButtonControl other : OptionButtons)
                at(other).checked = other == option;
        else
            at(option).checked = false;
        if (logging)
            record("SetChecked " + name(option) + (checked ? " 1" : " 0"));
    }
    bool IsChecked(OptionButtonControl option) const override
    {
        // Reading leaves no log entry; the log holds operations, not queries.
        return at(option).checked;
    }
    void MoveTo(Control c, int left, int top) override
    {
        require(kindOf(c) != ControlKind::Window, "MoveTo", c, "a control inside the window");
        place(c, left, top);
        if (logging)
            record("MoveTo " + name(c) + " " + std::to_string(left) + " " + std::to_string(top));
    }
    void PressButton(CommandButtonControl button) override
    {
        // The two entries bracket whatever the handler does, so operations caused by the press
        // appear between "PressButton X" and "PressButton X returned".
        if (logging)
            record("PressButton " + name(button));
        // Calling an empty std::function throws, so a surface with no wiring just records the
        // press.
        if (onPress)
            onPress(button);
        if (logging)
            record("PressButton " + name(button) + " returned");
    }
    void ShowNotice(std::string_view text, NoticePurpose purpose) override
    {
        // The purpose survives only as a suffix on the stored text, so a test expecting a result
        // notice must build its string with withResult.
        notices.push_back(purpose == NoticePurpose::Result ? withResult(text) : std::string(text));
        if (logging)
            record("ShowNotice \"" + notices.back() + "\"");
    }
    void EndProgram() override
    {
        // Control returns to the caller here, unlike a real exit, so a test can go on pressing
        // buttons and see that nothing more happens.
        ++endCount;
        if (logging)
            record("EndProgram");
    }
    void questionShown() override
    {
        ++questionsShown;
        if (logging)
            record("QuestionShown");
    }
    void answerAccepted() override
    {
        ++answersAccepted;
        if (logging)
            record("AnswerAccepted");
    }

    // A notice's text as it is recorded when the notice carries the result.
    static std::string withResult(std::string_view text) { return std::string(text) + " (with the result)"; }

    std::array<ControlState, ControlCount> controls{};
    std::vector<std::string> notices; // texts; withResult marks the one that carries the result
    // QuizRig gives the random source a pointer to this vector, so "Reseed" lines fall in order
    // among the surface's own.
    std::vector<std::string> log;
    bool logging = true;
    int endCount = 0;
    int questionsShown = 0;
    int answersAccepted = 0;
    std::function<void(Control)> onPress; // the window's Click wiring

private:
    static std::string name(Control c) { return std::string(controlName(c)); }
    // The window itself is never hidden or moved: a slip stops the run at once, naming it.
    static void require(bool fits, const char *operation, Control c, const char *wanted)
    {
        // qFatal aborts the whole test program, not just the current test function.
        if (!fits)
            qFatal("%s: %s is not %s", operation, controlName(c).data(), wanted);
    }
    void place(Control c, int left, int top)
    {
        at(c).left = left;
        at(c).top = top;
    }
    void record(std::string entry) { log.push_back(std::move(entry)); }
};

} // namespace znatokus::test
