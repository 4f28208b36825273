#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace znatokus {

enum class QuestionImage : std::uint8_t { None, Image4, Image5, Image6, Image7 };

struct QuestionEntry
{
    int QuestionKind;                              // 1..10
    std::string_view Prompt;                       // UTF-8
    std::array<std::string_view, 4> OptionCaptions; // for Option1..Option4
    int CorrectOption;                             // 1..4
    QuestionImage QuestionPicture; // None for the six questions without a picture
};

extern const std::array<QuestionEntry, 10> QuestionBank;

// nullptr for any value outside 1..10, in particular 0, the kind of an unfilled slot.
const QuestionEntry *FindQuestion(int kind);

} // namespace znatokus
