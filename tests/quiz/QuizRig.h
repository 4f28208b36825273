#pragma once

#include "RecordingSurface.h"
#include "ReplayRandomSource.h"

#include "content/QuestionBank.h"
#include "quiz/Quiz.h"

namespace znatokus::test {

// A quiz on a headless surface, its buttons wired as the window wires them.
struct QuizRig
{
    explicit QuizRig(std::vector<double> draws = {}, unsigned long long seed = 1)
        : random(std::move(draws), seed)
    {
        surface.onPress = [this](Control button) { click(button); };
        random.log = &surface.log;
    }

    void click(Control button)
    {
        switch (button) {
        case Control::Command1: quiz.StartTest(); break;
        case Control::Command2: quiz.CheckAnswer(); break;
        case Control::Command3: quiz.ExitTest(); break;
        case Control::Command4: quiz.NextQuestion(); break;
        default: break;
        }
    }

    const QuizState &state() const { return quiz.state(); }
    int kindHere() const { return state().kindAt(state().QuestionNo); }
    int rightOption() const { return FindQuestion(kindHere())->CorrectOption; }
    int wrongOption() const { return rightOption() % 4 + 1; }

    // Choose an option (0: none) and press "Проверить".
    void answer(int option)
    {
        if (option)
            surface.choose(option);
        click(Control::Command2);
    }
    void answerRight() { answer(rightOption()); }
    void answerWrong() { answer(wrongOption()); }

    // Starts and plays up to the given position, every answer right, leaving it unchecked.
    // Each round must move on by one position: a quiz that does not is reported, not played forever.
    void playTo(int position)
    {
        click(Control::Command1);
        for (int round = 1; state().QuestionNo < position; ++round) {
            answerRight();
            click(Control::Command4);
            if (state().QuestionNo != round + 1)
                qFatal("playTo(%d): after %d rounds of a right answer and \"Следующий вопрос\" the quiz is at "
                       "position %d", position, round, state().QuestionNo);
        }
    }

    const std::string &caption(Control c) const { return surface.at(c).caption; }
    bool visible(Control c) const { return surface.at(c).visible; }

    RecordingSurface surface;
    ReplayRandomSource random;
    Quiz quiz{surface, random};
};

} // namespace znatokus::test
