/*
 * Plays the quiz from start to exit and checks what it shows, counts and reports. The first two
 * tests press controls through a QuizRig, whose random sequence comes from a given seed, so a run
 * can be repeated exactly. One follows a fixed script; the other lets a seeded pupil act and
 * compares the state before and after each press. The last two use ClockRandomSource instead,
 * first alone and then behind a wrapper that records calls, so they can only assert ranges,
 * statistics and the order of calls.
 */
#include "QuizRig.h"

#include "quiz/ClockRandomSource.h"

#include <QTest>

#include <random>
#include <set>
#include <sstream>

using namespace znatokus;
using namespace znatokus::test;

class TestQuizRun : public QObject
{
    Q_OBJECT

private slots:
    void wholeRun();
    void randomPupils();
    void clockSourceStaysBelowOne();
    void everyRunOfTheProgramShufflesAnew();
};

// Ten questions with three wrong answers end in the teacher notice and then the end of the program.
void TestQuizRun::wholeRun()
{
    QuizRig rig({}, 2024);
    rig.click(Control::Command1);
    std::vector<int> kinds;
    for (int position = 1; position <= 10; ++position) {
        QCOMPARE(rig.caption(Control::Label6), std::to_string(position));
        // The kinds come in shuffled order, so they are gathered here and sorted after the loop;
        // the comparison with 1 to 10 then shows that each kind came up exactly once.
        kinds.push_back(rig.kindHere());
        if (position == 2 || position == 5 || position == 9)
            rig.answerWrong();
        else
            rig.answerRight();
        QCOMPARE(rig.caption(Control::Label7), "Ответ принят");
        if (position < 10)
            rig.click(Control::Command4);
    }
    std::sort(kinds.begin(), kinds.end());
    QCOMPARE(kinds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(rig.caption(Control::Label4), "3");
    // After the tenth answer Command4 lies outside the window, which is why the loop presses it
    // only nine times.
    QCOMPARE(rig.surface.at(Control::Command4).left, OffWindowLeft);
    QVERIFY(rig.surface.notices.empty());

    // With all ten answered, the first press of Command3 only adds the notice and the second ends
    // the program. Comparing the whole notice list also proves that nothing else was reported.
    rig.click(Control::Command3);
    QCOMPARE(rig.surface.notices, std::vector<std::string>{RecordingSurface::withResult("Покажите результат учителю")});
    QCOMPARE(rig.surface.endCount, 0);
    rig.click(Control::Command3);
    QCOMPARE(rig.surface.endCount, 1);
    QCOMPARE(rig.caption(Control::Label4), "3");
}

namespace {

// One pupil doing random things a mouse and keyboard can do; returns the first broken rule, or "".
std::string playRandomPupil(unsigned long long seed, int steps)
{
    QuizRig rig({}, seed);
    rig.surface.logging = false;
    rig.random.log = nullptr;
    // The pupil has a generator apart from the rig's, yet both derive from the one seed, so that
    // number alone replays the run. The standard fixes the output of mt19937_64, and the plain
    // modulo in roll keeps the choices independent of the library's distributions.
    std::mt19937_64 pupil(seed * 7919 + 1);
    auto roll = [&](int n) { return int(pupil() % std::uint64_t(n)); };

    std::array<std::uint8_t, 10> startedOrder{};
    int accepted = 0;
    std::ostringstream trail;
    constexpr std::array<Control, 4> images = {Control::Image4, Control::Image5, Control::Image6, Control::Image7};

    for (int step = 0; step < steps && rig.surface.endCount == 0; ++step) {
        // A copy, because the click below changes the quiz and the rules compare both sides of it.
        // The counters and the chosen option are likewise read before the click.
        const QuizState before = rig.state();
        const std::size_t noticesBefore = rig.surface.notices.size();
        const int shownBefore = rig.surface.questionsShown, acceptedBefore = rig.surface.answersAccepted;
        const int chosen = rig.surface.chosen();
        // Form1 stands for "no button pressed in this step".
        Control pressed = Control::Form1;
        // "Выход" is rare, so that many pupils get through all ten questions.
        const int dice = roll(20);
        // Out of 20 values, 6 pick an option, 6 press Command2 and 6 press Command4. Of the last
        // two, 18 gives Command3 one time in three, so an exit is tried in about 1 step of 60; the
        // rest press Command1.
        if (dice < 6) {
            if (rig.visible(Control::Option1)) { // the options take clicks once shown
                const int option = roll(4) + 1;
                rig.surface.choose(option);
                trail << 'o' << option;
            }
        } else if (dice < 12) {
            pressed = Control::Command2;
        } else if (dice < 18) {
            pressed = Control::Command4; // also off the window, by Tab and Space
        } else {
            pressed = dice == 18 && roll(3) == 0 ? Control::Command3 : Control::Command1;
        }
        if (pressed != Control::Form1) {
            if (!rig.visible(pressed))
                continue; // a hidden button takes neither clicks nor focus
            trail << ' ' << controlName(pressed) << ' ';
            rig.click(pressed);
        }

        const QuizState &s = rig.state();
        const auto fail = [&](const char *rule) {
            std::ostringstream out;
            out << "seed " << seed << ", step " << step << ": " << rule << " (trail:" << trail.str() << ")";
            return out.str();
        };
        // Notices only accumulate, so the difference in size tells whether this step raised one;
        // without a new one the text stays empty and matches no expected message.
        const std::size_t newNotices = rig.surface.notices.size() - noticesBefore;
        const std::string notice = newNotices ? rig.surface.notices.back() : std::string();

        // The order is remembered at the moment of the start, and every later step must still show
        // the same one.
        if (before.StartCount == 0 && s.StartCount == 1)
            startedOrder = s.QuestionOrder;
        if (s.StartCount) {
            auto sorted = s.QuestionOrder;
            std::sort(sorted.begin(), sorted.end());
            if (sorted != std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
                return fail("the order is not a permutation");
            if (s.QuestionOrder != startedOrder)
                return fail("the order changed");
            if (rig.caption(Control::Label6) != std::to_string(s.QuestionNo))
                return fail("Label6 does not show the position");
        }
        if (s.StartCount > 1)
            return fail("started twice");
        if (!(s.CheckCount <= s.QuestionNo && s.QuestionNo <= 10))
            return fail("CheckCount <= QuestionNo <= 10 broken");
        if (s.QuestionNo < before.QuestionNo)
            return fail("QuestionNo went down");
        if (rig.surface.questionsShown != shownBefore + (s.QuestionNo != before.QuestionNo ? 1 : 0))
            return fail("a new question not told once, or an old one told again");
        if (s.NoSelectionCount != 0 && s.CheckCount != s.QuestionNo)
            return fail("NoSelectionCount set while CheckCount < QuestionNo");

        // An answer counts as accepted only if a question was up, its check was still owed and an
        // option was chosen, all judged by the values from before the press.
        const bool judged = pressed == Control::Command2 && before.QuestionNo >= 1 && before.checkOwed() && chosen != 0;
        if (rig.surface.answersAccepted != acceptedBefore + (judged ? 1 : 0))
            return fail("an accepted answer not told once, or a press told as one");
        if (pressed == Control::Command2) {
            if (judged)
                ++accepted;
            if (before.QuestionNo >= 1 && before.checkOwed() && chosen == 0 && notice != "Выберите ответ")
                return fail("no \"Выберите ответ\" with nothing chosen");
            if (judged && s.checkOwed())
                return fail("an accepted answer still owes its check");
            if (!before.checkOwed() && (s.ErrorCount != before.ErrorCount || newNotices))
                return fail("a check without a check owed changed something");
        }
        if ((pressed == Control::Command3 || pressed == Control::Command4) && before.checkOwed()
            && notice != "Нажмите кнопку ПРОВЕРИТЬ")
            return fail("no \"Нажмите кнопку ПРОВЕРИТЬ\" with a check owed");
        if (pressed == Control::Command3) {
            // Before question ten an exit needs only that no check is owed. On question ten it
            // also needs an earlier warning: with ExitWarnings at 0 the press must not end the
            // program, with 1 it must.
            const bool mayEnd = !before.checkOwed() && (before.QuestionNo < 10 || before.ExitWarnings > 0);
            if ((rig.surface.endCount == 1) != mayEnd)
                return fail("\"Выход\" ended when it must not, or did not when it must");
        } else if (rig.surface.endCount) {
            return fail("the program ended without \"Выход\"");
        }
        if (s.ErrorCount > accepted || accepted > s.QuestionNo)
            return fail("ErrorCount <= answers accepted <= QuestionNo broken");
        // Label4 stays empty until the first accepted answer and from then on shows a number, "0"
        // included.
        if (rig.caption(Control::Label4) != (accepted ? std::to_string(s.ErrorCount) : std::string()))
            return fail("Label4 does not show the error count");

        int shown = 0;
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (rig.visible(images[i])) {
                ++shown;
                // Pictures are numbered from 1 in the order of the images array, so Image6 at
                // index 2 may show only for an entry whose QuestionPicture is 3. A kind with no
                // entry must show none.
                const QuestionEntry *entry = FindQuestion(s.kindAt(s.QuestionNo));
                if (!entry || int(entry->QuestionPicture) != int(i) + 1)
                    return fail("a picture of another question shows");
            }
        }
        if (shown > 1)
            return fail("more than one question picture shows");
    }
    return {};
}

} // namespace

// Random pupils, seeded and replayable, keep every rule of the run intact after every step.
void TestQuizRun::randomPupils()
{
    const unsigned long long first = qEnvironmentVariableIsSet("ZNATOKUS_SEED")
        ? qEnvironmentVariable("ZNATOKUS_SEED").toULongLong()
        : 1;
    // A seed in the environment replays that single pupil; otherwise seeds 1 to 100000 run, each
    // for at most 200 steps.
    const int runs = qEnvironmentVariableIsSet("ZNATOKUS_SEED") ? 1 : 100000;
    for (int i = 0; i < runs; ++i) {
        const std::string broken = playRandomPupil(first + std::uint64_t(i), 200);
        QVERIFY2(broken.empty(), ("replay with ZNATOKUS_SEED=<seed>: " + broken).c_str());
    }
}

// The program's own source yields draws in [0, 1) and a fresh sequence at every reseed.
void TestQuizRun::clockSourceStaysBelowOne()
{
    ClockRandomSource source;
    source.reseed();
    double sum = 0;
    constexpr int draws = 200000;
    std::array<int, 10> candidates{};
    for (int i = 0; i < draws; ++i) {
        const double u = source.draw();
        // This check must precede the bucket count: a draw of 1.0 would give index 10, past the
        // end of the array, and a failed QVERIFY leaves the function first.
        QVERIFY(u >= 0.0 && u < 1.0);
        sum += u;
        ++candidates[std::size_t(int(u * 10))];
    }
    // For uniform draws the mean strays by about 0.0006 and a bucket of 20000 by about 134, so the
    // limits of 0.01 and 2000 leave a wide margin against chance failures.
    QVERIFY(std::abs(sum / draws - 0.5) < 0.01);
    for (int count : candidates)
        QVERIFY(std::abs(count - draws / 10) < draws / 100);

    auto firstDraws = [&] {
        source.reseed();
        // Elements of a braced list are evaluated from left to right, so the array holds the draws
        // in sequence.
        return std::array<double, 4>{source.draw(), source.draw(), source.draw(), source.draw()};
    };
    const auto one = firstDraws();
    QTest::qWait(2);
    QVERIFY(firstDraws() != one);
}

namespace {

// The program's own source, which notes the order of its calls.
class WatchedClockSource final : public RandomSource
{
public:
    void reseed() override
    {
        calls += 'R';
        m_clock.reseed();
    }
    double draw() override
    {
        // The count covers the object's whole life and a reseed does not reset it. qFatal aborts
        // the test program, so an endless shuffle ends with a message instead of hanging.
        if (++m_drawn > ReplayRandomSource::MaxDraws)
            qFatal("%d draws and the quiz still asks for more: a loop that never ends", m_drawn - 1);
        calls += 'D';
        return m_clock.draw();
    }

    // One letter per call, 'R' for a reseed and 'D' for a draw, in the order they came.
    std::string calls;

private:
    ClockRandomSource m_clock;
    int m_drawn = 0;
};

} // namespace

// Each run of the program meets the pupil with a new order: twenty starts, each with a fresh source as
// main() makes one, give at least fifteen orders and more than one layout, and every source is reseeded
// before its first draw. Twenty uniform orders of ten questions (10! = 3628800) come to fewer than
// fifteen only if six of them repeat an earlier one, with probability below C(19,6) (19 / 10!)^6 < 1e-27;
// all twenty on one of the three layouts has probability 3^-19 < 1e-9.
void TestQuizRun::everyRunOfTheProgramShufflesAnew()
{
    std::set<std::array<std::uint8_t, 10>> orders;
    std::set<int> layouts;
    for (int run = 0; run < 20; ++run) {
        RecordingSurface surface;
        surface.logging = false;
        WatchedClockSource random;
        Quiz quiz(surface, random);
        // The handler captures quiz by reference, so it can be set only once quiz exists, and it
        // is in place before StartTest so that a Command4 press during the start reaches
        // NextQuestion.
        surface.onPress = [&](Control button) {
            if (button == Control::Command4)
                quiz.NextQuestion();
        };
        quiz.StartTest();

        const std::string &calls = random.calls;
        // The last 'R' at index 0 means a single reseed, ahead of everything else, and 11 letters
        // mean at least ten draws after it: "RDDDDDDDDDD" passes, while a second 'R' anywhere
        // fails.
        QVERIFY2(calls.size() >= 11 && calls.find_last_of('R') == 0, calls.c_str());
        auto sorted = quiz.state().QuestionOrder;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, (std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        orders.insert(quiz.state().QuestionOrder);
        // Draws are grouped in bands of 50, so 49 falls in band 0 and 50 in band 1.
        layouts.insert(quiz.state().LayoutDraw / 50);
    }
    QVERIFY2(orders.size() >= 15, qPrintable(QString::number(orders.size())));
    QVERIFY(layouts.size() >= 2);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included here, after the
// class. The guiless main creates no GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestQuizRun)
#include "tst_quizrun.moc"
