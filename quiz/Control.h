#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace znatokus {

// What a control is; it decides which control operations apply to it.
enum class ControlKind : std::uint8_t { Window, CommandButton, PictureBox, Frame, OptionButton, Label, Image };

// Every control of the window with its kind, by the name under which the window lays it out.
// The enum, the names and the kinds are all made from this one list.
#define ZNATOKUS_CONTROLS(X)                                                                                           \
    X(Form1, Window)                                                                                                   \
    X(Command1, CommandButton) X(Command2, CommandButton) X(Command3, CommandButton) X(Command4, CommandButton)        \
    X(Picture1, PictureBox)                                                                                            \
    X(Frame1, Frame)                                                                                                   \
    X(Option1, OptionButton) X(Option2, OptionButton) X(Option3, OptionButton) X(Option4, OptionButton)                \
    X(Label1, Label) X(Label2, Label) X(Label3, Label) X(Label4, Label)                                                \
    X(Label5, Label) X(Label6, Label) X(Label7, Label) X(Label8, Label)                                                \
    X(Image1, Image) X(Image3, Image) X(Image4, Image) X(Image5, Image) X(Image6, Image) X(Image7, Image)

enum class Control : std::uint8_t {
#define ZNATOKUS_CONTROL_ENUMERATOR(name, kind) name,
    ZNATOKUS_CONTROLS(ZNATOKUS_CONTROL_ENUMERATOR)
#undef ZNATOKUS_CONTROL_ENUMERATOR
};

namespace detail {

struct ControlFacts
{
    std::string_view name;
    ControlKind kind;
};

inline constexpr ControlFacts Controls[] = {
#define ZNATOKUS_CONTROL_FACTS(name, kind) {#name, ControlKind::kind},
    ZNATOKUS_CONTROLS(ZNATOKUS_CONTROL_FACTS)
#undef ZNATOKUS_CONTROL_FACTS
};

} // namespace detail

inline constexpr int ControlCount = static_cast<int>(std::size(detail::Controls));

constexpr int index(Control c) { return static_cast<int>(c); }

constexpr std::string_view controlName(Control c) { return detail::Controls[index(c)].name; }

constexpr ControlKind kindOf(Control c) { return detail::Controls[index(c)].kind; }

// Labels, buttons, options and the frame show a caption; the window's is its title.
constexpr bool hasCaption(ControlKind kind) { return kind != ControlKind::PictureBox && kind != ControlKind::Image; }

constexpr unsigned kindBit(ControlKind kind) { return 1u << static_cast<unsigned>(kind); }

// A control of one of the kinds an operation applies to, as the surface's operations take it: a
// control of another kind named in the code stops the build, so the quiz cannot press an option
// or caption an image.
template <unsigned Kinds>
class ControlOf
{
public:
    consteval ControlOf(Control control)
        : m_control(control)
    {
        // Not a constant expression: the build stops here.
        if ((kindBit(kindOf(control)) & Kinds) == 0)
            throw "this control is not of a kind the operation applies to";
    }
    // Of fewer kinds is also of these: an option is a control with a caption.
    template <unsigned Fewer>
        requires((Fewer & ~Kinds) == 0)
    constexpr ControlOf(ControlOf<Fewer> other)
        : m_control(other)
    {
    }

    constexpr operator Control() const { return m_control; }

private:
    Control m_control;
};

using OptionButtonControl = ControlOf<kindBit(ControlKind::OptionButton)>;
using CommandButtonControl = ControlOf<kindBit(ControlKind::CommandButton)>;
// What the quiz writes a caption on; the buttons and the window keep theirs.
using CaptionedControl =
    ControlOf<kindBit(ControlKind::Label) | kindBit(ControlKind::OptionButton) | kindBit(ControlKind::Frame)>;

inline constexpr std::array<OptionButtonControl, 4> OptionButtons = {Control::Option1, Control::Option2,
                                                                     Control::Option3, Control::Option4};

// Option1..Option4 by their number 1..4.
constexpr OptionButtonControl optionControl(int number) { return OptionButtons[static_cast<std::size_t>(number - 1)]; }

} // namespace znatokus
