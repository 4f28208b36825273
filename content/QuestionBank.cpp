/*
 * Holds the ten questions as a constant table and looks them up by kind. The row at index k - 1
 * carries kind k, and FindQuestion relies on that order instead of comparing QuestionKind, so rows
 * must not be reordered or removed. Captions that several rows share are kept once above the
 * table.
 */
#include "content/QuestionBank.h"

namespace znatokus {

namespace {

// Kinds 1, 3, 4 and 5 name the tool that the arrow in their picture points at.
constexpr std::string_view NameTheObject = "Как называется указанный на рисунке объект?";
// CorrectOption in the rows using these is a position in this order, from 1 for TextBox to 4 for
// PictureBox; reordering the captions would change the right answers.
constexpr std::array<std::string_view, 4> ToolCaptions = {
    "TextBox (Текстовое поле)", "Label (Метка)", "CommandButton (Командная кнопка)", "PictureBox (Графическое поле)"};
constexpr std::array<std::string_view, 4> PropertyCaptions = {"Caption", "Alignment", "Fond", "BackColor"};

} // namespace

const std::array<QuestionEntry, 10> QuestionBank = {{
    {1, NameTheObject, ToolCaptions, 1, QuestionImage::Image4},
    {2, "С помощью какого свойства можно менять заголовок формы?",
     {"Name", "Caption", "Fond", "Alignment"}, 2, QuestionImage::None},
    {3, NameTheObject, ToolCaptions, 2, QuestionImage::Image5},
    {4, NameTheObject, ToolCaptions, 4, QuestionImage::Image6},
    {5, NameTheObject, ToolCaptions, 3, QuestionImage::Image7},
    {6, "Что можно изменить в выбранном объекте?",
     {"Набор свойств", "Набор методов", "Значения свойств", "Ничего нельзя изменить"}, 3, QuestionImage::None},
    {7, "Какое свойство объекта позволяет изменять шрифт, стиль начертания шрифта?",
     PropertyCaptions, 3, QuestionImage::None},
    // "Техстовое" with a Cyrillic х (U+0445) is the lesson's own spelling and stays.
    {8, "Вводить информацию можно в:",
     {"TextBox (Те\u0445стовое поле)", "Label (Метка)", "CommandButton (Командная кнопка)", "PictureBox (Графическое поле)"},
     1, QuestionImage::None},
    {9, "Информация какого типа находится в текстовом поле?",
     {"Строковая", "Числовая", "Логическая", "Любая"}, 1, QuestionImage::None},
    {10, "Какое свойство метки или текстового поля позволяет выравнивать информацию (слева, справа, по центру)?",
     PropertyCaptions, 2, QuestionImage::None},
}};

const QuestionEntry *FindQuestion(int kind)
{
    if (kind < 1 || kind > static_cast<int>(QuestionBank.size()))
        return nullptr;
    // Kind 10 reads index 9; the range check above keeps kind 0 from wrapping to a huge index.
    return &QuestionBank[static_cast<std::size_t>(kind - 1)];
}

} // namespace znatokus
