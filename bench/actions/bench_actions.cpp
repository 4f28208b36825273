// How long each button takes, as the pupil feels it and as the quiz logic alone.
//
// The window benchmarks press the real button with a mouse click and repaint the
// whole window before the clock stops; on the xcb platform they also wait until
// the X server has the new pixels. Each action runs on fresh state, so a run of
// ten questions is played on a new window per sample set.
//
// The logic benchmarks copy a prepared Quiz and run one action on a surface that
// does nothing, so only the quiz's own steps are timed.

#include "quiz/Quiz.h"
#include "tests/quiz/ReplayRandomSource.h"
#include "window/form/Appearance.h"
#include "window/form/Form1.h"
#include "window/WidgetSurface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace znatokus;

namespace {

constexpr double FrameMs = 1000.0 / 60.0;
constexpr int Windows = 15; // each gives one start, ten checks and nine moves on

// Always the same run, so that every sample plays the same questions: each start draws alike.
using SameDraws = test::ReplayRandomSource;

// Everything a window-less quiz may ask for, done at no cost.
class NullSurface final : public ControlSurface
{
public:
    Quiz *quiz = nullptr;
    OptionButtonControl chosen = Control::Option1;

    void SetCaption(CaptionedControl, std::string_view) override {}
    void SetVisible(Control, bool) override {}
    void SetChecked(OptionButtonControl, bool) override {}
    bool IsChecked(OptionButtonControl option) const override { return option == chosen; }
    void MoveTo(Control, int, int) override {}
    void PressButton(CommandButtonControl button) override
    {
        if (button == Control::Command4)
            quiz->NextQuestion();
    }
    void ShowNotice(std::string_view, NoticePurpose) override {}
    void EndProgram() override {}
    void questionShown() override {}
    void answerAccepted() override {}
};

struct Rig
{
    Form1 form;
    WidgetSurface surface{form};
    SameDraws random;
    Quiz quiz{surface, random};

    Rig()
    {
        form.connectTo(quiz);
        form.open();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never exposed");
        form.repaint();
    }

    void choose(Control option) { static_cast<QAbstractButton *>(form.widget(option))->setChecked(true); }
};

// Waits until the X server has drawn what was sent, when there is one.
void syncDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

double pressAndRepaint(Rig &rig, Control button)
{
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(rig.form.widget(button), Qt::LeftButton);
    rig.form.repaint();
    syncDisplay();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void report(const char *what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double worst = samples.back();
    std::printf("ACTION %-18s median %7.3f ms  max %7.3f ms  over %zu presses  (%s one 60 Hz frame, %.1f ms)\n", what,
                median, worst, samples.size(), worst <= FrameMs ? "all within" : "NOT all within", FrameMs);
    std::fflush(stdout);
}

} // namespace

class BenchActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Appearance::apply(*static_cast<QApplication *>(QCoreApplication::instance()));
        std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    }

    void startTest()
    {
        std::vector<double> samples;
        for (int i = 0; i < Windows; ++i) {
            Rig rig;
            samples.push_back(pressAndRepaint(rig, Control::Command1));
        }
        report("Начать тест", samples);
    }

    void checkAnswer()
    {
        std::vector<double> samples;
        for (int i = 0; i < Windows; ++i) {
            Rig rig;
            rig.quiz.StartTest();
            for (int position = 1; position <= QuestionCount; ++position) {
                rig.choose(Control::Option2);
                samples.push_back(pressAndRepaint(rig, Control::Command2));
                if (position < QuestionCount)
                    rig.quiz.NextQuestion();
            }
            QCOMPARE(rig.quiz.state().CheckCount, QuestionCount);
        }
        report("Проверить", samples);
    }

    void nextQuestion()
    {
        std::vector<double> samples;
        for (int i = 0; i < Windows; ++i) {
            Rig rig;
            rig.quiz.StartTest();
            for (int position = 1; position < QuestionCount; ++position) {
                rig.choose(Control::Option3);
                rig.quiz.CheckAnswer();
                samples.push_back(pressAndRepaint(rig, Control::Command4));
            }
            QCOMPARE(rig.quiz.state().QuestionNo, QuestionCount);
        }
        report("Следующий вопрос", samples);
    }

    void logicStartTest()
    {
        NullSurface surface;
        SameDraws random;
        QBENCHMARK {
            Quiz quiz(surface, random);
            surface.quiz = &quiz;
            quiz.StartTest();
        }
    }

    void logicCheckAnswer()
    {
        NullSurface surface;
        SameDraws random;
        Quiz prepared(surface, random);
        surface.quiz = &prepared;
        prepared.StartTest();
        QBENCHMARK {
            Quiz quiz(prepared);
            quiz.CheckAnswer();
        }
    }

    void logicNextQuestion()
    {
        NullSurface surface;
        SameDraws random;
        Quiz prepared(surface, random);
        surface.quiz = &prepared;
        prepared.StartTest();
        prepared.CheckAnswer();
        QBENCHMARK {
            Quiz quiz(prepared);
            quiz.NextQuestion();
        }
    }
};

QTEST_MAIN(BenchActions)
#include "bench_actions.moc"
