/*
 * Runs the quiz as a state machine that reaches the window only through ControlSurface. StartTest
 * must come first: it fills the question order by random draws, places the answers and shows
 * question 1. After that CheckAnswer counts and judges the choice, and NextQuestion moves on
 * unless a check is still owed. Both look up the current question through QuestionNo and the
 * shuffled order. ExitTest sets m_ended, after which each of these steps returns without effect.
 */
#include "quiz/Quiz.h"

#include "content/QuestionBank.h"

#include <string>

namespace znatokus {

namespace {

constexpr std::array<OptionButtonControl, 4> Options = OptionButtons;
// In the order of QuestionImage after None, which imageControl relies on.
constexpr std::array<Control, 4> QuestionImages = {Control::Image4, Control::Image5, Control::Image6, Control::Image7};

// The picture must not be None: its value 0 would wrap below the first index. Image4 has value 1
// and so takes index 0.
Control imageControl(QuestionImage picture)
{
    return QuestionImages[static_cast<std::size_t>(picture) - 1];
}

// One way of placing the answers: three options are moved, and the fourth stays where the window
// put it.
struct LayoutPlaces
{
    AnswerLayout layout;
    int low, high; // LayoutDraw band [low, high)
    std::array<Control, 3> movedTopDown; // to tops 900, 1500 and 2100
};

constexpr std::array<LayoutPlaces, 3> Layouts = {{
    {AnswerLayout::LayoutA, 50, 100, {Control::Option1, Control::Option2, Control::Option3}},
    {AnswerLayout::LayoutB, 100, 150, {Control::Option2, Control::Option4, Control::Option1}},
    {AnswerLayout::LayoutC, 150, 200, {Control::Option3, Control::Option1, Control::Option4}},
}};

constexpr int MovedOptionLeft = 350;
// In twips, paired by index with movedTopDown. At 15 to a pixel these are 60, 100 and 140 pixels,
// one row every 40.
constexpr std::array<int, 3> MovedOptionTops = {900, 1500, 2100};

// The layout a draw selects on the first start; None outside 50..199.
AnswerLayout layoutFor(int layoutDraw)
{
    for (const auto &places : Layouts)
        if (layoutDraw >= places.low && layoutDraw < places.high)
            return places.layout;
    return AnswerLayout::None;
}

} // namespace

// Positions count from 1. Outside the order the kind is 0, for which FindQuestion returns nullptr.
int QuizState::kindAt(int position) const
{
    if (position < 1 || position > QuestionCount)
        return 0;
    return QuestionOrder[static_cast<std::size_t>(position - 1)];
}

Quiz::Quiz(ControlSurface &surface, RandomSource &random)
    : m_surface(surface)
    , m_random(random)
{
}

void Quiz::StartTest()
{
    if (m_ended)
        return;
    // The shuffle needs every slot empty; a second start would never end.
    if (m_state.StartCount != 0)
        return;

    m_surface.MoveTo(Control::Picture1, OffWindowLeft, OffWindowTop);
    m_surface.SetCaption(Control::Label8, Texts::OutOfTen);
    // The nested NextQuestion swaps Command1 for Command4.
    m_surface.PressButton(Control::Command4);
    // The nested press has run NextQuestion in full by now. The order was still empty, so it found
    // no entry to show, and the steps below set the first question up.
    for (Control image : QuestionImages)
        m_surface.SetVisible(image, false);
    m_random.reseed();
    shuffleQuestionOrder();
    m_surface.SetCaption(Control::Label7, {});
    ++m_state.StartCount;
    // The draw is below 1, so this gives 50..199 and some layout always fits. A draw of 0.5 gives
    // 125, which is LayoutB: Option2, Option4 and Option1 from the top.
    m_state.LayoutDraw = static_cast<int>(m_random.draw() * 150) + 50;
    // Has to follow the increment of StartCount, as it acts only when that is 1.
    applyAnswerLayout();
    m_surface.SetCaption(Control::Frame1, Texts::FrameCaption);
    for (OptionButtonControl option : Options)
        m_surface.SetVisible(option, true);
    for (OptionButtonControl option : Options)
        m_surface.SetChecked(option, false);
    // Set outright, because the nested NextQuestion may already have advanced it.
    m_state.QuestionNo = 1;
    ShowQuestion();
}

// Draws kinds 1..10 and redraws any already placed, so each occurs once. A draw of 0.37 gives kind
// 4. Empty slots hold 0 and never equal a candidate.
void Quiz::shuffleQuestionOrder()
{
    auto &order = m_state.QuestionOrder;
    for (std::size_t p = 0; p < order.size(); ++p) {
        for (;;) {
            const int candidate = static_cast<int>(m_random.draw() * 10) + 1;
            bool placed = false;
            for (std::uint8_t kind : order)
                placed = placed || kind == candidate;
            if (!placed) {
                order[p] = static_cast<std::uint8_t>(candidate);
                break;
            }
        }
    }
}

void Quiz::applyAnswerLayout()
{
    if (m_state.StartCount != 1)
        return;
    const AnswerLayout layout = layoutFor(m_state.LayoutDraw);
    for (const auto &places : Layouts) {
        if (places.layout != layout)
            continue;
        for (std::size_t i = 0; i < places.movedTopDown.size(); ++i)
            m_surface.MoveTo(places.movedTopDown[i], MovedOptionLeft, MovedOptionTops[i]);
    }
}

// Only turns a picture on; the caller must have hidden the previous one. Without an entry just the
// number is written, and questionShown is not raised.
void Quiz::ShowQuestion()
{
    const QuestionEntry *entry = FindQuestion(m_state.kindAt(m_state.QuestionNo));
    if (entry && entry->QuestionPicture != QuestionImage::None)
        m_surface.SetVisible(imageControl(entry->QuestionPicture), true);
    m_surface.SetCaption(Control::Label6, std::to_string(m_state.QuestionNo));
    if (!entry)
        return;
    m_surface.SetCaption(Control::Label1, entry->Prompt);
    for (std::size_t i = 0; i < Options.size(); ++i)
        m_surface.SetCaption(Options[i], entry->OptionCaptions[i]);
    m_surface.questionShown();
}

void Quiz::CheckAnswer()
{
    if (m_ended)
        return;
    // A press refused for lack of a choice has already been counted, so the press after it is not
    // counted again.
    if (m_state.NoSelectionCount == 0)
        ++m_state.CheckCount;
    // A repeated check of the same question: with question 3 checked, another press makes the
    // count 4, which is set back to 3. The error count therefore rises at most once a question.
    if (m_state.CheckCount > m_state.QuestionNo) {
        m_state.CheckCount = m_state.QuestionNo;
        return;
    }
    bool anyChosen = false;
    for (OptionButtonControl option : Options)
        anyChosen = m_surface.IsChecked(option) || anyChosen;
    if (!anyChosen) {
        m_surface.ShowNotice(Texts::ChooseAnswer, NoticePurpose::Refusal);
        ++m_state.NoSelectionCount;
        return;
    }
    const QuestionEntry *entry = FindQuestion(m_state.kindAt(m_state.QuestionNo));
    if (entry && !m_surface.IsChecked(optionControl(entry->CorrectOption)))
        ++m_state.ErrorCount;
    m_surface.SetCaption(Control::Label4, std::to_string(m_state.ErrorCount));
    m_surface.SetCaption(Control::Label7, Texts::AnswerAccepted);
    m_surface.answerAccepted();
    m_state.NoSelectionCount = 0;
}

void Quiz::NextQuestion()
{
    // Past the last question only the keyboard reaches the off-window button;
    // ignore it there rather than lose the accepted answer or read past the order.
    if (m_ended || (m_state.QuestionNo >= QuestionCount && !m_state.checkOwed()))
        return;

    m_surface.SetVisible(Control::Command1, false);
    m_surface.SetVisible(Control::Command4, true);
    for (Control image : QuestionImages)
        m_surface.SetVisible(image, false);
    m_surface.SetCaption(Control::Label7, {});
    // Tested only after the status text is cleared, so a refused move also leaves Label7 empty.
    if (m_state.checkOwed()) {
        m_surface.ShowNotice(Texts::PressCheck, NoticePurpose::Refusal);
        return;
    }
    for (OptionButtonControl option : Options)
        m_surface.SetChecked(option, false);
    ++m_state.QuestionNo;
    ShowQuestion();
    if (m_state.QuestionNo == QuestionCount)
        m_surface.MoveTo(Control::Command4, OffWindowLeft, OffWindowTop);
}

void Quiz::ExitTest()
{
    if (m_ended)
        return;
    if (m_state.checkOwed()) {
        m_surface.ShowNotice(Texts::PressCheck, NoticePurpose::Refusal);
        return;
    }
    // On the last question the first exit shows the result notice and keeps the window open; the
    // next one ends the program. On earlier questions the program ends at once.
    if (m_state.ExitWarnings == 0 && m_state.QuestionNo == QuestionCount) {
        m_surface.ShowNotice(Texts::ShowTeacher, NoticePurpose::Result);
        ++m_state.ExitWarnings;
        return;
    }
    // Set before the call, so that a button press arriving while the program ends does nothing.
    m_ended = true;
    m_surface.EndProgram();
}

} // namespace znatokus
