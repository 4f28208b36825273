#pragma once

#include <cstdint>
#include <string_view>

namespace znatokus {

// Every control of the window, by the name under which the window lays it out.
enum class Control : std::uint8_t {
    Form1,
    Command1, Command2, Command3, Command4,
    Picture1,
    Frame1,
    Option1, Option2, Option3, Option4,
    Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8,
    Image1, Image3, Image4, Image5, Image6, Image7,
};

inline constexpr int ControlCount = static_cast<int>(Control::Image7) + 1;

constexpr int Index(Control c) { return static_cast<int>(c); }

// Option1..Option4 by their number 1..4.
constexpr Control OptionControl(int number) { return static_cast<Control>(Index(Control::Option1) + number - 1); }

constexpr std::string_view ControlName(Control c)
{
    constexpr std::string_view names[ControlCount] = {
        "Form1",
        "Command1", "Command2", "Command3", "Command4",
        "Picture1",
        "Frame1",
        "Option1", "Option2", "Option3", "Option4",
        "Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
        "Image1", "Image3", "Image4", "Image5", "Image6", "Image7",
    };
    return names[Index(c)];
}

} // namespace znatokus
