#include "WindowFixture.h"

#include "window/form/OptionButton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace znatokus;
using namespace znatokus::test;

namespace {

bool checked(const Program &program, Control option)
{
    return program.form.option(option)->isChecked();
}

// An option's row far right of its caption, still inside the frame.
QPoint farRight(const Program &program, Control option)
{
    QWidget *widget = program.widget(option);
    const int frameWidth = program.widget(Control::Frame1)->width();
    return {frameWidth - widget->x() - 8, widget->height() / 2};
}

// Answers the current question through clicks and checks it, right or wrong on purpose;
// false if the window does not show the answer accepted.
bool answer(Program &program, bool right)
{
    const int kind = kindAt(program, program.quiz.state().QuestionNo);
    const Control option = right ? rightOption(kind) : wrongOption(kind);
    Click(program.widget(option), farRight(program, option));
    Click(program.widget(Control::Command2));
    return caption(program.widget(Control::Label7)) == QStringLiteral("Ответ принят");
}

// Answers and checks the first questions of a started run by clicks, going on to the next after each
// but the tenth; false if a check was not accepted or the next question came with an option chosen.
bool answerFirst(Program &program, int questions, bool right)
{
    for (int position = 1; position <= questions; ++position) {
        if (!answer(program, right))
            return false;
        if (position == 10)
            break;
        Click(program.widget(Control::Command4));
        for (int n = 1; n <= 4; ++n)
            if (checked(program, optionControl(n)))
                return false;
    }
    return true;
}

// Runs the event loop as main() does, doing what once it runs; returns its exit status.
int runProgram(const std::function<void()> &what)
{
    QTimer::singleShot(0, what);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); }); // a bound, never reached when things work
    return QApplication::exec();
}

} // namespace

class Form1Play : public ProgramTest
{
    Q_OBJECT

private slots:
    void spaceStartsTest();
    void optionRowChoosesOption();
    void notices_data();
    void notices();
    void offWindowButtonTakesSpace();
    void endsProgram_data();
    void endsProgram();
};

void Form1Play::spaceStartsTest()
{
    // Space on the opening window starts the test; the next button takes the start button's place, wider.
    Program &program = *m_program;
    QCOMPARE(QApplication::focusWidget(), program.widget(Control::Command1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!program.widget(Control::Command1)->isVisible());
    QWidget *next = program.widget(Control::Command4);
    QVERIFY(next->isVisible());
    QCOMPARE(next->x(), 5280 / 15);
    QCOMPARE(next->geometry().right() + 1, 8055 / 15);
    QVERIFY(!program.form.rect().intersects(program.widget(Control::Picture1)->geometry()));
    QVERIFY(program.widget(Control::Picture1)->isVisible());
    QCOMPARE(caption(program.widget(Control::Label8)), QStringLiteral("из 10"));
    QCOMPARE(caption(program.widget(Control::Label6)), QStringLiteral("1"));
    for (int n = 1; n <= 4; ++n)
        QVERIFY(program.widget(optionControl(n))->isVisible());
}

void Form1Play::optionRowChoosesOption()
{
    // A click anywhere on an option's visible row chooses it and empties the others; nothing else happens.
    Program &program = *m_program;
    Click(program.widget(Control::Command1));
    for (Control option : {Control::Option2, Control::Option4, Control::Option1, Control::Option3}) {
        QWidget *widget = program.widget(option);
        const QPoint onForm = widget->mapTo(&program.form, farRight(program, option));
        QCOMPARE(program.form.childAt(onForm), widget); // the row, not the frame, is under the mouse
        clickThroughWindow(widget, farRight(program, option));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(checked(program, optionControl(n)), optionControl(n) == option);
    }
    QVERIFY(program.notices.seen.isEmpty());
    QCOMPARE(caption(program.widget(Control::Label7)), QString());

    // Clicks on the frame's border, the prompt and a picture change nothing.
    clickThroughWindow(program.widget(Control::Frame1), {1, 100});
    clickThroughWindow(program.widget(Control::Label1));
    clickThroughWindow(program.widget(Control::Image3));
    QVERIFY(checked(program, Control::Option3));
    QCOMPARE(caption(program.widget(Control::Label6)), QStringLiteral("1"));
    QVERIFY(program.notices.seen.isEmpty());
}

void Form1Play::notices_data()
{
    QTest::addColumn<int>("checkedQuestions"); // questions answered and checked before
    QTest::addColumn<bool>("started");
    QTest::addColumn<Control>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("check with no choice") << 0 << true << Control::Command2 << "Выберите ответ";
    QTest::newRow("next while a check is owed") << 0 << true << Control::Command4 << "Нажмите кнопку ПРОВЕРИТЬ";
    QTest::newRow("exit while a check is owed") << 0 << true << Control::Command3 << "Нажмите кнопку ПРОВЕРИТЬ";
    QTest::newRow("exit after the tenth") << 10 << true << Control::Command3 << "Покажите результат учителю";
}

void Form1Play::notices()
{
    // Each notice is a modal question box titled "Внимание!" with one OK button, and the window takes no input meanwhile.
    QFETCH(int, checkedQuestions);
    QFETCH(bool, started);
    QFETCH(Control, button);
    QFETCH(QString, text);
    Program &program = *m_program;
    if (started)
        Click(program.widget(Control::Command1));
    QVERIFY(answerFirst(program, checkedQuestions, true));
    QWidget *pressed = program.widget(button);
    const QString numberBefore = caption(program.widget(Control::Label6));
    const QString errorsBefore = caption(program.widget(Control::Label4));
    int reachedWhileUp = -1;

    program.notices.whileUp = [&] {
        // Input meant for the window while the notice is up: none of it may reach a control.
        QSignalSpy exitClicks(program.button(Control::Command3), &QAbstractButton::clicked);
        QSignalSpy optionToggles(program.button(Control::Option1), &QAbstractButton::toggled);
        clickThroughWindow(program.widget(Control::Command3));
        clickThroughWindow(program.widget(Control::Option1), farRight(program, Control::Option1));
        QTest::keyClick(program.form.windowHandle(), Qt::Key_Space);
        reachedWhileUp = int(exitClicks.count() + optionToggles.count());
    };
    Click(pressed);

    QCOMPARE(program.notices.seen.size(), 1);
    const SeenNotice &notice = program.notices.seen.first();
    QCOMPARE(notice.title, QStringLiteral("Внимание!"));
    QCOMPARE(notice.text, text);
    QCOMPARE(notice.icon, QMessageBox::Question);
    QCOMPARE(notice.buttonCount, 1);
    QVERIFY(notice.okButton);
    QVERIFY(notice.windowModal);
    QCOMPARE(reachedWhileUp, 0);
    QVERIFY(program.form.isVisible());
    QCOMPARE(caption(program.widget(Control::Label6)), numberBefore);
    QCOMPARE(caption(program.widget(Control::Label4)), errorsBefore);
}

void Form1Play::offWindowButtonTakesSpace()
{
    // At the tenth question the next button lies out of sight, yet Tab reaches it and Space presses it.
    Program &program = *m_program;
    Click(program.widget(Control::Command1));
    for (int position = 1; position < 10; ++position) {
        QVERIFY(answer(program, true));
        Click(program.widget(Control::Command4));
    }
    QVERIFY(answer(program, true));
    QAbstractButton *next = program.button(Control::Command4);
    QVERIFY(!program.form.rect().intersects(next->geometry()));
    QSignalSpy clicks(next, &QAbstractButton::clicked);
    program.widget(Control::Command3)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), program.widget(Control::Picture1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(clicks.count(), 1);
    // Pressed past the last question, it moves nothing on and keeps the accepted answer.
    QCOMPARE(caption(program.widget(Control::Label6)), QStringLiteral("10"));
    QCOMPARE(caption(program.widget(Control::Label7)), QStringLiteral("Ответ принят"));
    QVERIFY(program.notices.seen.isEmpty());
}

void Form1Play::endsProgram_data()
{
    QTest::addColumn<int>("checkedQuestions"); // -1: not started
    QTest::addColumn<bool>("byExit");          // "Выход" pressed, else the window closed
    QTest::newRow("closed, not started") << -1 << false;
    QTest::newRow("closed, check owed") << 0 << false;
    QTest::newRow("closed after the tenth") << 10 << false;
    QTest::newRow("\"Выход\", not started") << -1 << true;
    QTest::newRow("\"Выход\" after the teacher notice") << 10 << true;
}

void Form1Play::endsProgram()
{
    // Closing the window ends the program at once, in every state, with status 0 and no notice; so does
    // "Выход" where nothing is owed, after the tenth question once the teacher notice has been shown.
    QFETCH(int, checkedQuestions);
    QFETCH(bool, byExit);
    Program &program = *m_program;
    if (checkedQuestions >= 0)
        Click(program.widget(Control::Command1));
    QVERIFY(answerFirst(program, checkedQuestions, false));
    if (byExit && checkedQuestions == 10) {
        Click(program.widget(Control::Command3));
        QCOMPARE(program.notices.seen.size(), 1);
        QCOMPARE(program.notices.seen.first().text, QStringLiteral("Покажите результат учителю"));
        QVERIFY(program.form.isVisible());
        program.notices.seen.clear();
    }
    QCOMPARE(runProgram([&] {
                 if (byExit)
                     Click(program.widget(Control::Command3));
                 else
                     program.form.windowHandle()->close();
             }),
             0);
    QVERIFY(!program.form.isVisible());
    QVERIFY(program.notices.seen.isEmpty());
}

QTEST_MAIN(Form1Play)
#include "tst_form1play.moc"
