#include "WindowFixture.h"

#include "window/OptionButton.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using namespace znatokus;
using namespace znatokus::test;

namespace {

#ifdef QT_NO_DEBUG
constexpr bool DebugBuild = false;
#else
constexpr bool DebugBuild = true;
#endif

// Set in the copy of this test that makes the slip itself.
constexpr char SlipVariable[] = "ZNATOKUS_TEST_SLIP";

// What the pupil could see change: every control's place, visibility, caption and mark, and the title.
QStringList Seen(const Program &program)
{
    QStringList seen{program.form.windowTitle()};
    for (int i = 0; i < ControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        const QWidget *widget = program.Widget(control);
        const OptionButton *option = program.form.Option(control);
        const QRect place = widget->geometry();
        seen << QStringLiteral("%1 %2,%3 %4x%5 %6 \"%7\" %8")
                    .arg(widget->objectName())
                    .arg(place.x())
                    .arg(place.y())
                    .arg(place.width())
                    .arg(place.height())
                    .arg(widget->isVisible() ? "shown" : "hidden", Caption(widget),
                         option && option->isChecked() ? "chosen" : "");
    }
    return seen;
}

// One operation of the surface on the named control; false unless IsChecked reported a mark.
bool Apply(ControlSurface &surface, const QString &operation, Control control)
{
    if (operation == QLatin1String("SetCaption"))
        surface.SetCaption(control, "x");
    else if (operation == QLatin1String("SetVisible"))
        surface.SetVisible(control, false);
    else if (operation == QLatin1String("SetChecked"))
        surface.SetChecked(control, true);
    else if (operation == QLatin1String("IsChecked"))
        return surface.IsChecked(control);
    else if (operation == QLatin1String("MoveTo"))
        surface.MoveTo(control, 0, 0);
    else if (operation == QLatin1String("PressButton"))
        surface.PressButton(control);
    else
        qFatal("no operation %s", qPrintable(operation));
    return false;
}

} // namespace

class WidgetSurfaceTest : public ProgramTest
{
    Q_OBJECT

private slots:
    void wrongKindChangesNothing_data();
    void wrongKindChangesNothing();
    void wrongKindStopsDebugBuild_data();
    void wrongKindStopsDebugBuild();
};

namespace {

// The slips the quiz logic could make: an operation on a control of a kind that does not take it.
void WrongKindCases()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("message");
    QTest::newRow("SetChecked on a label") << "SetChecked" << Control::Label1 << "SetChecked: Label1 is not an option button";
    QTest::newRow("IsChecked on a button") << "IsChecked" << Control::Command2 << "IsChecked: Command2 is not an option button";
    QTest::newRow("PressButton on an option") << "PressButton" << Control::Option2
                                              << "PressButton: Option2 is not a command button";
    QTest::newRow("PressButton on a label") << "PressButton" << Control::Label7 << "PressButton: Label7 is not a command button";
    QTest::newRow("SetCaption on an image") << "SetCaption" << Control::Image4
                                            << "SetCaption: Image4 is not a control with a caption";
    QTest::newRow("SetCaption on the picture box") << "SetCaption" << Control::Picture1
                                                   << "SetCaption: Picture1 is not a control with a caption";
    QTest::newRow("MoveTo on the window") << "MoveTo" << Control::Form1 << "MoveTo: Form1 is not a control inside the window";
    QTest::newRow("SetVisible on the window") << "SetVisible" << Control::Form1
                                              << "SetVisible: Form1 is not a control inside the window";
}

} // namespace

void WidgetSurfaceTest::wrongKindChangesNothing_data()
{
    WrongKindCases();
}

void WidgetSurfaceTest::wrongKindChangesNothing()
{
    // In a release build the slip is named in a warning and changes nothing the pupil can see;
    // no widget is touched as a class it is not.
    if (DebugBuild)
        QSKIP("a debug build stops at the slip: wrongKindStopsDebugBuild");
    QFETCH(QString, operation);
    QFETCH(Control, control);
    QFETCH(QString, message);
    Program &program = *m_program;
    program.quiz.StartTest();
    program.surface.SetChecked(Control::Option3, true);
    const QStringList before = Seen(program);

    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QVERIFY(!Apply(program.surface, operation, control));
    QCOMPARE(Seen(program), before);
    QVERIFY(program.notices.seen.isEmpty());
    QVERIFY(program.form.isVisible());
}

void WidgetSurfaceTest::wrongKindStopsDebugBuild_data()
{
    WrongKindCases();
}

void WidgetSurfaceTest::wrongKindStopsDebugBuild()
{
    // In a debug build the slip fails an assertion that names the operation and the control.
    if (!DebugBuild)
        QSKIP("a release build goes on past the slip: wrongKindChangesNothing");
    QFETCH(QString, operation);
    QFETCH(Control, control);
    QFETCH(QString, message);
    if (qEnvironmentVariableIsSet(SlipVariable)) {
        m_program->quiz.StartTest();
        Apply(m_program->surface, operation, control);
        QFAIL("the slip went through");
    }
    // The assertion ends the process, so the slip is made in a copy of this test running this row alone.
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SlipVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    copy.setProcessEnvironment(environment);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("wrongKindStopsDebugBuild:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
    QVERIFY(copy.waitForFinished(120000));
    const QByteArray output = copy.readAllStandardOutput() + copy.readAllStandardError();
    QVERIFY2(copy.exitStatus() == QProcess::CrashExit, output.constData());
    QVERIFY2(output.contains("ASSERT failure in WidgetSurface: \"" + message.toUtf8() + '"'), output.constData());
}

QTEST_MAIN(WidgetSurfaceTest)
#include "tst_widgetsurface.moc"
