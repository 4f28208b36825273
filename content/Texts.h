#pragma once

#include <string_view>

// Every fixed text the pupil sees or hears outside the questions themselves (those are
// the question bank's), in UTF-8, character for character; the misspellings are the lesson's.
namespace znatokus::Texts {

// The window and its notices.
inline constexpr std::string_view WindowTitle = "Знатокус        9 класс";
inline constexpr std::string_view NoticeTitle = "Внимание!";

// Captions the window opens with.
inline constexpr std::string_view StartCaption = "Начать тест";         // Command1
inline constexpr std::string_view CheckCaption = "Проверить";           // Command2
inline constexpr std::string_view ExitCaption = "Выход";                // Command3
inline constexpr std::string_view NextCaption = "Следующий вопрос";     // Command4
inline constexpr std::string_view QuestionNumberCaption = "Вопрооос:";  // Label5
inline constexpr std::string_view ErrorCountCaption = "Ощибок:";        // Label3
inline constexpr std::string_view Footer = "Кленоярская школа, 2007-2008 уч. год"; // Label2

// Written by the quiz as the run goes.
inline constexpr std::string_view OutOfTen = "из 10";
inline constexpr std::string_view FrameCaption = "Выберите ответ (изменения вносите до ПРОВЕРКИ)";
inline constexpr std::string_view AnswerAccepted = "Ответ принят";

// Notices.
inline constexpr std::string_view ChooseAnswer = "Выберите ответ";
inline constexpr std::string_view PressCheck = "Нажмите кнопку ПРОВЕРИТЬ";
inline constexpr std::string_view ShowTeacher = "Покажите результат учителю";

// What a screen reader says of the pictures and of the labels whose text changes.
inline constexpr std::string_view PhotographName = "Фотография: горная дорога";                            // Picture1
inline constexpr std::string_view ComputerName = "Компьютер";                                              // Image1
inline constexpr std::string_view SidePictureName = "Окно свойств метки Label7";                           // Image3
inline constexpr std::string_view ToolboxTextBoxName = "Панель элементов: стрелка указывает на второй ряд справа";     // Image4
inline constexpr std::string_view ToolboxLabelName = "Панель элементов: стрелка указывает на второй ряд слева";        // Image5
inline constexpr std::string_view ToolboxPictureBoxName = "Панель элементов: стрелка указывает на первый ряд справа";  // Image6
inline constexpr std::string_view ToolboxCommandButtonName = "Панель элементов: стрелка указывает на третий ряд справа"; // Image7
inline constexpr std::string_view PromptPurpose = "Вопрос";                  // Label1
inline constexpr std::string_view ErrorCountPurpose = "Число ошибок";        // Label4
inline constexpr std::string_view QuestionNumberPurpose = "Номер вопроса";   // Label6
inline constexpr std::string_view StatusPurpose = "Состояние ответа";        // Label7
inline constexpr std::string_view OutOfPurpose = "Всего вопросов";           // Label8

} // namespace znatokus::Texts
