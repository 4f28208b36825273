#pragma once

#include "content/Texts.h"
#include "quiz/ControlSurface.h"
#include "quiz/RandomSource.h"

#include <array>
#include <cstdint>

namespace znatokus {

inline constexpr int QuestionCount = 10;

// Everything one run remembers; all zero until the first start.
struct QuizState
{
    int QuestionNo = 0;
    std::array<std::uint8_t, QuestionCount> QuestionOrder{}; // [position - 1] -> kind
    int ErrorCount = 0;
    int CheckCount = 0;
    int NoSelectionCount = 0;
    int ExitWarnings = 0;
    int StartCount = 0;
    int LayoutDraw = 0;

    // The kind asked at a position; 0 for an unfilled slot or a position outside 1..10.
    int kindAt(int position) const;
    bool checkOwed() const { return NoSelectionCount != 0 || CheckCount < QuestionNo; }
};

enum class AnswerLayout { None, LayoutA, LayoutB, LayoutC };

// The quiz behind the four buttons. It reaches the window only through the surface.
class Quiz
{
public:
    Quiz(ControlSurface &surface, RandomSource &random);

    void StartTest();    // Command1
    void CheckAnswer();  // Command2
    void ExitTest();     // Command3
    void NextQuestion(); // Command4

    const QuizState &state() const { return m_state; }

private:
    // Puts the question at the current position on screen; StartTest and NextQuestion share it.
    void ShowQuestion();
    void shuffleQuestionOrder();
    void applyAnswerLayout();

    ControlSurface &m_surface;
    RandomSource &m_random;
    QuizState m_state;
    bool m_ended = false; // after EndProgram no action runs
};

// Where a control moved out of sight goes: beyond the 11025 by 6315 window.
inline constexpr int OffWindowLeft = 14000;
inline constexpr int OffWindowTop = 10000;

} // namespace znatokus
