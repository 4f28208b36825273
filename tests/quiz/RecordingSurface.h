#pragma once

#include "content/Texts.h"
#include "quiz/ControlSurface.h"
#include "quiz/RandomSource.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <random>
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
        for (Control c : {Control::Command4, Control::Option1, Control::Option2, Control::Option3, Control::Option4,
                          Control::Image4, Control::Image5, Control::Image6, Control::Image7})
            at(c).visible = false;
        for (int n = 1; n <= 4; ++n)
            place(OptionControl(n), 360, 360);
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

    ControlState &at(Control c) { return controls[static_cast<std::size_t>(Index(c))]; }
    const ControlState &at(Control c) const { return controls[static_cast<std::size_t>(Index(c))]; }

    // What the pupil does: choose one option of the frame (the others are unchosen).
    void choose(int number)
    {
        for (int n = 1; n <= 4; ++n)
            at(OptionControl(n)).checked = n == number;
    }
    int chosen() const
    {
        for (int n = 1; n <= 4; ++n)
            if (at(OptionControl(n)).checked)
                return n;
        return 0;
    }

    void SetCaption(Control c, std::string_view text) override
    {
        require(HasCaption(KindOf(c)), "SetCaption", c, "a control with a caption");
        at(c).caption = std::string(text);
        if (logging)
            record("SetCaption " + name(c) + " \"" + std::string(text) + "\"");
    }
    void SetVisible(Control c, bool visible) override
    {
        require(KindOf(c) != ControlKind::Window, "SetVisible", c, "a control inside the window");
        at(c).visible = visible;
        if (logging)
            record("SetVisible " + name(c) + (visible ? " 1" : " 0"));
    }
    void SetChecked(Control option, bool checked) override
    {
        require(KindOf(option) == ControlKind::OptionButton, "SetChecked", option, "an option button");
        if (checked)
            choose(Index(option) - Index(Control::Option1) + 1);
        else
            at(option).checked = false;
        if (logging)
            record("SetChecked " + name(option) + (checked ? " 1" : " 0"));
    }
    bool IsChecked(Control option) const override
    {
        require(KindOf(option) == ControlKind::OptionButton, "IsChecked", option, "an option button");
        return at(option).checked;
    }
    void MoveTo(Control c, int left, int top) override
    {
        require(KindOf(c) != ControlKind::Window, "MoveTo", c, "a control inside the window");
        place(c, left, top);
        if (logging)
            record("MoveTo " + name(c) + " " + std::to_string(left) + " " + std::to_string(top));
    }
    void PressButton(Control button) override
    {
        require(KindOf(button) == ControlKind::CommandButton, "PressButton", button, "a command button");
        if (logging)
            record("PressButton " + name(button));
        if (onPress)
            onPress(button);
        if (logging)
            record("PressButton " + name(button) + " returned");
    }
    void ShowNotice(std::string_view text) override
    {
        notices.emplace_back(text);
        if (logging)
            record("ShowNotice \"" + std::string(text) + "\"");
    }
    void EndProgram() override
    {
        ++endCount;
        if (logging)
            record("EndProgram");
    }

    std::array<ControlState, ControlCount> controls{};
    std::vector<std::string> notices;
    std::vector<std::string> log;
    bool logging = true;
    int endCount = 0;
    std::function<void(Control)> onPress; // the window's Click wiring

private:
    static std::string name(Control c) { return std::string(ControlName(c)); }
    // The window would refuse the operation; here the run stops at once, naming the control.
    static void require(bool fits, const char *operation, Control c, const char *wanted)
    {
        if (!fits)
            qFatal("%s: %s is not %s", operation, ControlName(c).data(), wanted);
    }
    void place(Control c, int left, int top)
    {
        at(c).left = left;
        at(c).top = top;
    }
    void record(std::string entry) { log.push_back(std::move(entry)); }
};

// Replays given draws, then goes on with a seeded generator so that a test never hangs.
class ReplayRandomSource final : public RandomSource
{
public:
    explicit ReplayRandomSource(std::vector<double> draws = {}, unsigned long long seed = 1)
        : m_draws(std::move(draws))
        , m_engine(seed)
    {
    }

    void Reseed() override
    {
        ++reseeds;
        calls += 'R';
        if (log)
            log->push_back("Reseed");
    }
    double Draw() override
    {
        // A shuffle averages 29 draws; one that never ends is a fault to report, not to wait for.
        if (++drawn > MaxDraws)
            qFatal("%d draws and the quiz still asks for more: a loop that never ends", MaxDraws);
        if (calls.size() < 64)
            calls += 'D';
        if (m_next < m_draws.size())
            return m_draws[m_next++];
        return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
    }

    bool replayedAll() const { return m_next == m_draws.size(); }

    static constexpr int MaxDraws = 100000;

    int reseeds = 0;
    int drawn = 0;
    std::string calls; // 'R' for each reseed, 'D' for each draw, in the order they came (the first 64)
    std::vector<std::string> *log = nullptr; // where Reseed shows among the surface's operations

private:
    std::vector<double> m_draws;
    std::size_t m_next = 0;
    std::mt19937_64 m_engine;
};

// The draw that makes the shuffle's candidate the given kind.
inline double DrawForKind(int kind) { return (kind - 1) / 10.0 + 0.05; }
// The draw that makes LayoutDraw the given value.
inline double DrawForLayout(int layoutDraw) { return (layoutDraw - 50 + 0.5) / 150.0; }

// Draws that shuffle the questions into the given order (no rejections), then one layout draw.
inline std::vector<double> DrawsFor(const std::array<int, 10> &order, int layoutDraw = 50)
{
    std::vector<double> draws;
    for (int kind : order)
        draws.push_back(DrawForKind(kind));
    draws.push_back(DrawForLayout(layoutDraw));
    return draws;
}

} // namespace znatokus::test
