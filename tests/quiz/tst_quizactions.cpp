#include "QuizRig.h"

#include <QTest>

using namespace znatokus;
using namespace znatokus::test;

namespace {

QStringList qlist(const std::vector<std::string> &v)
{
    QStringList list;
    for (const auto &s : v)
        list << QString::fromStdString(s);
    return list;
}
QString q(const std::string &s) { return QString::fromStdString(s); }

// Option controls from top to bottom inside the frame.
QList<int> optionsTopDown(const RecordingSurface &surface)
{
    QList<int> numbers = {1, 2, 3, 4};
    std::sort(numbers.begin(), numbers.end(), [&](int a, int b) {
        return surface.at(optionControl(a)).top < surface.at(optionControl(b)).top;
    });
    return numbers;
}

} // namespace

class TestQuizActions : public QObject
{
    Q_OBJECT

private slots:
    void freshQuiz();
    void startRunsItsStepsInOrder();
    void layoutBands_data();
    void layoutBands();
    void shuffleRejectsPlacedKinds();
    void replayedDrawsReplayTheRun();
    void secondStartIsIgnored();
    void showQuestion_data();
    void showQuestion();
    void nextQuestionWrittenOverTheLast();
    void checkStates_data();
    void checkStates();
    void judgement_data();
    void judgement();
    void nextRefusesWhileCheckOwed_data();
    void nextRefusesWhileCheckOwed();
    void nextMovesOn();
    void nextBringsUpTheLastPosition();
    void nextPastTheLastPositionIsIgnored();
    void exitStates_data();
    void exitStates();
    void exitAtTheLastPosition();
};

// A fresh quiz owes no check: "Проверить" touches nothing and "Выход" ends at once.
void TestQuizActions::freshQuiz()
{
    QuizRig rig;
    const QuizState &s = rig.state();
    QCOMPARE(s.QuestionNo, 0);
    QCOMPARE(s.QuestionOrder, (std::array<std::uint8_t, 10>{}));
    QCOMPARE(s.ErrorCount + s.CheckCount + s.NoSelectionCount + s.ExitWarnings + s.StartCount + s.LayoutDraw, 0);
    QVERIFY(!s.checkOwed());

    rig.answer(1);
    QVERIFY(rig.surface.log.empty());
    QCOMPARE(s.CheckCount, 0);
    QCOMPARE(s.NoSelectionCount, 0);

    rig.click(Control::Command3);
    QCOMPARE(qlist(rig.surface.log), QStringList{"EndProgram"});
    QVERIFY(rig.surface.notices.empty());

    // Nothing runs once the program has ended.
    rig.surface.log.clear();
    rig.click(Control::Command1);
    rig.click(Control::Command3);
    QVERIFY(rig.surface.log.empty());
}

// Start leaves the first question on screen with no notice on the way, and it draws in the order the
// rules fix: the clock reseeded before the first draw, the ten draws of the shuffle, then the layout's.
void TestQuizActions::startRunsItsStepsInOrder()
{
    QuizRig rig(drawsFor(InKindOrder, 120));
    rig.click(Control::Command1);

    QCOMPARE(rig.random.calls, "R" + std::string(11, 'D'));
    QVERIFY(rig.random.replayedAll());
    QVERIFY(rig.surface.notices.empty());
    // The question is told once, when all of it is on screen.
    QCOMPARE(rig.surface.questionsShown, 1);
    QCOMPARE(q(rig.surface.log.back()), "QuestionShown");

    const RecordingSurface &surface = rig.surface;
    const auto place = [&](Control c) { return std::pair(surface.at(c).left, surface.at(c).top); };
    QCOMPARE(place(Control::Picture1), std::pair(14000, 10000));
    QVERIFY(rig.visible(Control::Picture1)); // moved away, not hidden
    QVERIFY(!rig.visible(Control::Command1));
    QVERIFY(rig.visible(Control::Command4));
    QCOMPARE(place(Control::Command4), std::pair(5280, 5040));
    QCOMPARE(rig.caption(Control::Label8), "из 10");
    QCOMPARE(rig.caption(Control::Label6), "1");
    QCOMPARE(rig.caption(Control::Label7), "");
    QCOMPARE(rig.caption(Control::Label4), "");
    QCOMPARE(rig.caption(Control::Frame1), "Выберите ответ (изменения вносите до ПРОВЕРКИ)");
    // The first question, kind 1 in this order; its words are the bank's, checked with the bank.
    const QuestionEntry &first = *FindQuestion(1);
    QCOMPARE(rig.caption(Control::Label1), first.Prompt);
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(rig.caption(optionControl(n)), first.OptionCaptions[std::size_t(n - 1)]);
        QVERIFY(rig.visible(optionControl(n)));
    }
    QCOMPARE(surface.chosen(), 0);
    QCOMPARE(optionsTopDown(surface), (QList<int>{3, 2, 4, 1})); // LayoutB, from the eleventh draw
    for (Control image : {Control::Image5, Control::Image6, Control::Image7})
        QVERIFY(!rig.visible(image));
    QVERIFY(rig.visible(Control::Image4));

    const QuizState &s = rig.state();
    QCOMPARE(s.QuestionNo, 1);
    QCOMPARE(s.StartCount, 1);
    QCOMPARE(s.CheckCount + s.ErrorCount + s.NoSelectionCount + s.ExitWarnings, 0);
}

void TestQuizActions::layoutBands_data()
{
    QTest::addColumn<double>("draw");
    QTest::addColumn<int>("layoutDraw");
    QTest::addColumn<QList<int>>("topDown"); // options from top to bottom; the first stays at 360, 360

    const QList<int> a = {4, 1, 2, 3}, b = {3, 2, 4, 1}, c = {2, 3, 1, 4};
    QTest::newRow("u = 0") << 0.0 << 50 << a;
    QTest::newRow("99") << drawForLayout(99) << 99 << a;
    QTest::newRow("100") << drawForLayout(100) << 100 << b;
    QTest::newRow("exactly 1/3") << 1.0 / 3 << 100 << b;
    QTest::newRow("149") << drawForLayout(149) << 149 << b;
    QTest::newRow("150") << drawForLayout(150) << 150 << c;
    QTest::newRow("199") << drawForLayout(199) << 199 << c;
    QTest::newRow("u just below 1") << std::nextafter(1.0, 0.0) << 199 << c;
}

// The draw after the shuffle picks one of three layouts: three options to left 350, one left at 360, 360.
void TestQuizActions::layoutBands()
{
    QFETCH(double, draw);
    QFETCH(int, layoutDraw);
    QFETCH(QList<int>, topDown);

    std::vector<double> draws = drawsFor(InKindOrder);
    draws.back() = draw;
    QuizRig rig(draws);
    rig.click(Control::Command1);

    QCOMPARE(rig.state().LayoutDraw, layoutDraw);
    QCOMPARE(optionsTopDown(rig.surface), topDown);
    const std::array<std::pair<int, int>, 4> places = {{{360, 360}, {350, 900}, {350, 1500}, {350, 2100}}};
    for (int i = 0; i < 4; ++i) {
        const ControlState &option = rig.surface.at(optionControl(topDown[i]));
        QCOMPARE(std::pair(option.left, option.top), places[std::size_t(i)]);
        QVERIFY(option.visible);
        QVERIFY(!option.checked);
    }
}

// A candidate already placed is drawn again; u = 0 gives kind 1 and u just below 1 gives kind 10.
void TestQuizActions::shuffleRejectsPlacedKinds()
{
    const double top = std::nextafter(1.0, 0.0);
    const std::vector<double> draws = {
        top,                                  // position 1: 10
        top, 0.0,                             // position 2: 10 again, then 1
        0.0, top, 0.0, drawForKind(5),        // position 3: 1, 10, 1 rejected, then 5
        drawForKind(2), drawForKind(3), drawForKind(4), drawForKind(6), drawForKind(7),
        drawForKind(7), drawForKind(5), drawForKind(8), // position 9: 7 and 5 rejected
        drawForKind(9), drawForLayout(120)};
    QuizRig rig(draws);
    rig.click(Control::Command1);

    QCOMPARE(rig.state().QuestionOrder, (std::array<std::uint8_t, 10>{10, 1, 5, 2, 3, 4, 6, 7, 8, 9}));
    QCOMPARE(rig.state().LayoutDraw, 120);
    QVERIFY(rig.random.replayedAll());
    QCOMPARE(rig.random.drawn, int(draws.size()));
}

// The same draws give the same order and layout; the clock reseeds once per start.
void TestQuizActions::replayedDrawsReplayTheRun()
{
    QuizRig first({}, 77), second({}, 77), other({}, 78);
    for (QuizRig *rig : {&first, &second, &other})
        rig->click(Control::Command1);
    QCOMPARE(first.state().QuestionOrder, second.state().QuestionOrder);
    QCOMPARE(first.state().LayoutDraw, second.state().LayoutDraw);
    QCOMPARE(first.surface.log, second.surface.log);
    QCOMPARE(first.random.reseeds, 1);
    QVERIFY(first.state().QuestionOrder != other.state().QuestionOrder);

    std::array<std::uint8_t, 10> sorted = first.state().QuestionOrder;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, (std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A second start cannot shuffle a filled order (it would never end); it changes nothing.
void TestQuizActions::secondStartIsIgnored()
{
    QuizRig rig;
    rig.playTo(3);
    const QuizState before = rig.state();
    rig.surface.log.clear();
    rig.click(Control::Command1);
    QVERIFY(rig.surface.log.empty());
    QCOMPARE(rig.state().QuestionOrder, before.QuestionOrder);
    QCOMPARE(rig.state().QuestionNo, 3);
    QCOMPARE(rig.state().StartCount, 1);
}

void TestQuizActions::showQuestion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("image"); // 0 for none, else 4..7
    QTest::newRow("kind 1") << 1 << 4;
    QTest::newRow("kind 2") << 2 << 0;
    QTest::newRow("kind 3") << 3 << 5;
    QTest::newRow("kind 4") << 4 << 6;
    QTest::newRow("kind 5") << 5 << 7;
    QTest::newRow("kind 6") << 6 << 0;
    QTest::newRow("kind 7") << 7 << 0;
    QTest::newRow("kind 8") << 8 << 0;
    QTest::newRow("kind 9") << 9 << 0;
    QTest::newRow("kind 10") << 10 << 0;
}

// Position 1 and position 10 show their kind's picture (if any), number, prompt and captions in order.
void TestQuizActions::showQuestion()
{
    QFETCH(int, kind);
    QFETCH(int, image);

    std::array<int, 10> order = InKindOrder;
    std::swap(order[0], order[std::size_t(kind - 1)]);
    std::array<int, 10> reversed = order;
    std::reverse(reversed.begin(), reversed.end());
    const std::array<Control, 4> images = {Control::Image4, Control::Image5, Control::Image6, Control::Image7};
    const QuestionEntry &entry = *FindQuestion(kind);

    for (const auto &[draws, position] : {std::pair(drawsFor(order), 1), std::pair(drawsFor(reversed), 10)}) {
        QuizRig rig(draws);
        rig.playTo(position);
        QCOMPARE(rig.kindHere(), kind);
        QCOMPARE(rig.caption(Control::Label6), std::to_string(position));
        QCOMPARE(rig.caption(Control::Label8), "из 10");
        QCOMPARE(rig.caption(Control::Label1), entry.Prompt);
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(rig.caption(optionControl(n)), entry.OptionCaptions[std::size_t(n - 1)]);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rig.visible(images[std::size_t(i)]), image == i + 4);
    }
}

// The next question is written over the one before it: of the texts, only the status line is
// emptied on the way, so nothing else blinks or is read out empty.
void TestQuizActions::nextQuestionWrittenOverTheLast()
{
    QuizRig rig(drawsFor(InKindOrder));
    rig.click(Control::Command1);
    rig.answerRight();
    rig.surface.log.clear();
    rig.click(Control::Command4);
    QCOMPARE(rig.caption(Control::Label6), "2");
    for (const std::string &entry : rig.surface.log)
        if (entry.find("\"\"") != std::string::npos)
            QCOMPARE(q(entry), "SetCaption Label7 \"\"");
}

void TestQuizActions::checkStates_data()
{
    QTest::addColumn<QString>("presses"); // per press: 0 none chosen, r right, w wrong
    QTest::addColumn<int>("checkCount");
    QTest::addColumn<int>("noSelectionCount");
    QTest::addColumn<int>("errorCount");
    QTest::addColumn<int>("notices");
    QTest::addColumn<QString>("label4");
    QTest::addColumn<QString>("label7");
    QTest::addColumn<bool>("movesOn"); // whether "Следующий вопрос" then goes to position 2

    QTest::newRow("none chosen") << "0" << 1 << 1 << 0 << 1 << "" << "" << false;
    QTest::newRow("none chosen twice") << "00" << 1 << 2 << 0 << 2 << "" << "" << false;
    QTest::newRow("refused, then right") << "00r" << 1 << 0 << 0 << 2 << "0" << "Ответ принят" << true;
    QTest::newRow("refused, then wrong") << "0w" << 1 << 0 << 1 << 1 << "1" << "Ответ принят" << true;
    QTest::newRow("right") << "r" << 1 << 0 << 0 << 0 << "0" << "Ответ принят" << true;
    QTest::newRow("wrong") << "w" << 1 << 0 << 1 << 0 << "1" << "Ответ принят" << true;
    QTest::newRow("right, then changed to wrong") << "rw" << 1 << 0 << 0 << 0 << "0" << "Ответ принят" << true;
    QTest::newRow("wrong, then changed to right") << "wrr" << 1 << 0 << 1 << 0 << "1" << "Ответ принят" << true;
}

// One position's check: refusals owe the check, the first accepted answer stands, later presses are ignored.
void TestQuizActions::checkStates()
{
    QFETCH(QString, presses);
    QuizRig rig;
    rig.click(Control::Command1);
    for (QChar press : presses) {
        if (press == '0')
            rig.answer(0);
        else if (press == 'r')
            rig.answerRight();
        else
            rig.answerWrong();
    }
    const QuizState &s = rig.state();
    QTEST(s.CheckCount, "checkCount");
    QTEST(s.NoSelectionCount, "noSelectionCount");
    QTEST(s.ErrorCount, "errorCount");
    QTEST(int(rig.surface.notices.size()), "notices");
    for (const std::string &notice : rig.surface.notices)
        QCOMPARE(notice, "Выберите ответ");
    QTEST(q(rig.caption(Control::Label4)), "label4");
    QTEST(q(rig.caption(Control::Label7)), "label7");
    QCOMPARE(s.QuestionNo, 1);
    // An accepted answer is told once, when the count and "Ответ принят" are on screen.
    const bool accepted = !rig.caption(Control::Label7).empty();
    QCOMPARE(rig.surface.answersAccepted, accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(q(*(std::find(rig.surface.log.begin(), rig.surface.log.end(), "AnswerAccepted") - 1)),
                 "SetCaption Label7 \"Ответ принят\"");

    // A check still owed shows where the pupil meets it: "Следующий вопрос" refuses and stays.
    QFETCH(bool, movesOn);
    rig.surface.notices.clear();
    rig.click(Control::Command4);
    QCOMPARE(s.QuestionNo, movesOn ? 2 : 1);
    QCOMPARE(rig.surface.questionsShown, movesOn ? 2 : 1);
    QCOMPARE(rig.surface.notices, movesOn ? std::vector<std::string>{} : std::vector<std::string>{"Нажмите кнопку ПРОВЕРИТЬ"});
}

void TestQuizActions::judgement_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("option");
    for (int kind = 1; kind <= 10; ++kind)
        for (int option = 1; option <= 4; ++option)
            QTest::addRow("kind %d, Option%d", kind, option) << kind << option;
}

// Only the option control that the bank names for the kind avoids the error; the layout plays no part.
void TestQuizActions::judgement()
{
    QFETCH(int, kind);
    QFETCH(int, option);
    std::array<int, 10> order = InKindOrder;
    std::swap(order[0], order[std::size_t(kind - 1)]);
    for (int layoutDraw : {50, 100, 150}) {
        QuizRig rig(drawsFor(order, layoutDraw));
        rig.click(Control::Command1);
        rig.answer(option);
        QCOMPARE(rig.state().ErrorCount, option == FindQuestion(kind)->CorrectOption ? 0 : 1);
        QCOMPARE(rig.caption(Control::Label4), std::to_string(rig.state().ErrorCount));
        QCOMPARE(rig.surface.chosen(), option); // the options stay as the pupil left them
    }
}

void TestQuizActions::nextRefusesWhileCheckOwed_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("refusedCheckFirst");
    for (int position : {1, 5, 10}) {
        QTest::addRow("position %d, unchecked", position) << position << false;
        QTest::addRow("position %d, after \"Выберите ответ\"", position) << position << true;
    }
}

// With a check owed, "Следующий вопрос" says so and stays; the chosen option stays, the picture goes.
void TestQuizActions::nextRefusesWhileCheckOwed()
{
    QFETCH(int, position);
    QFETCH(bool, refusedCheckFirst);
    std::array<int, 10> order = InKindOrder;
    std::swap(order[0], order[std::size_t(position - 1)]); // kind 1, with its picture, at the position
    QuizRig rig(drawsFor(order));
    rig.playTo(position);
    QVERIFY(rig.visible(Control::Image4));
    if (refusedCheckFirst)
        rig.answer(0);
    rig.surface.choose(3);
    rig.surface.notices.clear();
    const QuizState before = rig.state();

    rig.click(Control::Command4);
    QCOMPARE(rig.surface.notices, std::vector<std::string>{"Нажмите кнопку ПРОВЕРИТЬ"});
    QCOMPARE(rig.state().QuestionNo, position);
    QCOMPARE(rig.state().CheckCount, before.CheckCount);
    QCOMPARE(rig.state().NoSelectionCount, before.NoSelectionCount);
    QCOMPARE(rig.surface.chosen(), 3);
    QCOMPARE(rig.caption(Control::Label6), std::to_string(position));
    QVERIFY(!rig.visible(Control::Image4));
    QVERIFY(rig.visible(Control::Command4));
}

// After a check at position 3 the next press shows position 4 unchosen; a second press is refused.
void TestQuizActions::nextMovesOn()
{
    std::array<int, 10> order = {2, 6, 7, 3, 1, 4, 5, 8, 9, 10};
    QuizRig rig(drawsFor(order));
    rig.playTo(3);
    rig.answerWrong();
    QCOMPARE(rig.caption(Control::Label7), "Ответ принят");
    const ControlState command4 = rig.surface.at(Control::Command4);

    rig.click(Control::Command4);
    QCOMPARE(rig.state().QuestionNo, 4);
    QCOMPARE(rig.surface.chosen(), 0);
    QCOMPARE(rig.caption(Control::Label7), "");
    QCOMPARE(rig.caption(Control::Label6), "4");
    QCOMPARE(rig.caption(Control::Label4), "1"); // the count stays until the next accepted answer
    QCOMPARE(rig.caption(Control::Label1), FindQuestion(3)->Prompt);
    QVERIFY(rig.visible(Control::Image5));
    QCOMPARE(std::pair(rig.surface.at(Control::Command4).left, rig.surface.at(Control::Command4).top),
             std::pair(command4.left, command4.top));
    QVERIFY(rig.surface.notices.empty());

    rig.click(Control::Command4);
    QCOMPARE(rig.surface.notices, std::vector<std::string>{"Нажмите кнопку ПРОВЕРИТЬ"});
    QCOMPARE(rig.state().QuestionNo, 4);
    QVERIFY(!rig.visible(Control::Image5));
}

// Bringing up position 10 moves the next-question button out of the window, still visible.
void TestQuizActions::nextBringsUpTheLastPosition()
{
    QuizRig rig;
    rig.playTo(9);
    rig.answerRight();
    rig.surface.log.clear();
    rig.click(Control::Command4);
    QCOMPARE(rig.state().QuestionNo, 10);
    QCOMPARE(rig.caption(Control::Label6), "10");
    QCOMPARE(q(rig.surface.log.back()), "MoveTo Command4 14000 10000");
    QVERIFY(rig.visible(Control::Command4));
}

// The keyboard still reaches the off-window button at position 10: once checked, a press keeps everything.
void TestQuizActions::nextPastTheLastPositionIsIgnored()
{
    std::array<int, 10> order = {2, 6, 7, 3, 8, 4, 5, 9, 10, 1}; // kind 1, with its picture, last
    QuizRig rig(drawsFor(order));
    rig.playTo(10);
    rig.answerWrong();
    const QuizState before = rig.state();
    const auto screen = rig.surface.controls;
    rig.surface.log.clear();

    for (int i = 0; i < 3; ++i)
        rig.click(Control::Command4);
    QVERIFY(rig.surface.log.empty());
    QCOMPARE(rig.state().QuestionNo, 10);
    QCOMPARE(rig.state().CheckCount, before.CheckCount);
    QCOMPARE(rig.caption(Control::Label7), "Ответ принят");
    QCOMPARE(rig.caption(Control::Label4), screen[std::size_t(index(Control::Label4))].caption);
    QVERIFY(rig.visible(Control::Image4));

    rig.answerRight(); // still ignored: the first accepted answer stands
    QCOMPARE(rig.state().ErrorCount, before.ErrorCount);
}

void TestQuizActions::exitStates_data()
{
    QTest::addColumn<int>("position"); // 0: not started
    QTest::addColumn<QString>("presses"); // checks at the position before "Выход": 0 none chosen, r right
    QTest::addColumn<bool>("ends");

    QTest::newRow("not started") << 0 << "" << true;
    QTest::newRow("position 1, unchecked") << 1 << "" << false;
    QTest::newRow("position 1, after \"Выберите ответ\"") << 1 << "0" << false;
    QTest::newRow("position 1, after two refusals") << 1 << "00" << false;
    QTest::newRow("position 1, refused then accepted") << 1 << "0r" << true;
    QTest::newRow("position 5, checked") << 5 << "r" << true;
    QTest::newRow("position 9, checked") << 9 << "r" << true;
    QTest::newRow("position 10, unchecked") << 10 << "" << false;
    QTest::newRow("position 10, after \"Выберите ответ\"") << 10 << "0" << false;
}

// "Выход" ends at once when nothing is owed and refuses with "Нажмите кнопку ПРОВЕРИТЬ" while a check is.
void TestQuizActions::exitStates()
{
    QFETCH(int, position);
    QFETCH(QString, presses);
    QFETCH(bool, ends);

    QuizRig rig;
    if (position)
        rig.playTo(position);
    for (QChar press : presses)
        rig.answer(press == '0' ? 0 : rig.rightOption());
    rig.surface.notices.clear();
    const QuizState before = rig.state();

    rig.click(Control::Command3);
    QCOMPARE(rig.surface.endCount, ends ? 1 : 0);
    if (ends)
        QVERIFY(rig.surface.notices.empty());
    else
        QCOMPARE(rig.surface.notices, std::vector<std::string>{"Нажмите кнопку ПРОВЕРИТЬ"});
    QCOMPARE(rig.state().ExitWarnings, 0);
    QCOMPARE(rig.state().CheckCount, before.CheckCount);
    QCOMPARE(rig.state().NoSelectionCount, before.NoSelectionCount);
}

// After the last check the first "Выход" sends the pupil to the teacher, the next one ends.
void TestQuizActions::exitAtTheLastPosition()
{
    QuizRig rig;
    rig.playTo(10);
    rig.answerWrong();
    rig.click(Control::Command3);
    QCOMPARE(rig.surface.notices, std::vector<std::string>{RecordingSurface::withResult("Покажите результат учителю")});
    QCOMPARE(rig.state().ExitWarnings, 1);
    QCOMPARE(rig.surface.endCount, 0);
    QCOMPARE(rig.caption(Control::Label4), "1");

    rig.answerRight(); // ignored, as every press after the accepted answer
    rig.click(Control::Command3);
    QCOMPARE(rig.surface.notices.size(), std::size_t(1));
    QCOMPARE(rig.surface.endCount, 1);
    QCOMPARE(rig.state().ErrorCount, 1);
}

QTEST_GUILESS_MAIN(TestQuizActions)
#include "tst_quizactions.moc"
