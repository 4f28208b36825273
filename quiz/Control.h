#pragma once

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

constexpr int Index(Control c) { return static_cast<int>(c); }

constexpr std::string_view ControlName(Control c) { return detail::Controls[Index(c)].name; }

constexpr ControlKind KindOf(Control c) { return detail::Controls[Index(c)].kind; }

// Labels, buttons, options and the frame show a caption; the window's is its title.
constexpr bool HasCaption(ControlKind kind) { return kind != ControlKind::PictureBox && kind != ControlKind::Image; }

// Option1..Option4 by their number 1..4.
constexpr Control OptionControl(int number) { return static_cast<Control>(Index(Control::Option1) + number - 1); }

static_assert(KindOf(OptionControl(1)) == ControlKind::OptionButton && KindOf(OptionControl(4)) == ControlKind::OptionButton
                  && ControlName(OptionControl(4)) == "Option4",
              "Option1..Option4 follow one another in the list");

} // namespace znatokus
