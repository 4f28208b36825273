/*
 * Checks the opened window's layout against fixed expectations: place, size, colours, fonts,
 * stacking, tab order, accessible names and room for the texts. QTest runs a slot once for each
 * row of its matching _data slot, and the rows name controls as text, which is turned back into a
 * Control before the widget is looked up. The tests act through m_program: its surface sets
 * captions, visibility and checks, its quiz moves the run forward, and its form is then measured.
 * Checks of the opening state need the program as just opened; those on questions call StartTest
 * first, because that lays out and fills the controls.
 */
#include "WindowFixture.h"

#include "content/QuestionBank.h"
#include "window/form/OptionButton.h"
#include "window/form/Utf8.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>
#include <QTextLayout>

#include <memory>

using namespace znatokus;
using namespace znatokus::test;

namespace {

// Searches the Control values from 0 to ControlCount for one whose controlName equals the text.
// Names are case-sensitive and must match in full.
Control byName(const QString &name)
{
    for (int i = 0; i < ControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        if (QLatin1String(controlName(control).data()) == name)
            return control;
    }
    // qFatal ends the whole test program, so a mistyped name in a data table stops the run instead
    // of failing one row. It does not return, which is why no value follows it.
    qFatal("no control %s", qPrintable(name));
}

// Every place in the window's table is a whole number of pixels; one that is not stops the build
// here rather than being rounded one way or the other.
consteval QRect pixels(int left, int top, int width, int height)
{
    // A consteval call must be a constant expression, and reaching the throw makes it none, so the
    // compiler rejects a bad table entry. A left of 5285, for instance, leaves 5 over after
    // division by 15.
    for (int twips : {left, top, width, height})
        if (twips % 15 != 0)
            throw "not a whole number of pixels";
    // The divisions are exact after the check. Command4's 5280, 5040, 2775, 495 becomes 352, 336,
    // 185, 33.
    return {left / 15, top / 15, width / 15, height / 15};
}

// Every option at its place and with the captions of one question, as after a start.
void present(Program &program, int kind)
{
    // The kind has to be one that FindQuestion knows; questionTextsFit takes its kinds from
    // QuestionBank. StartTest must have run before, since only captions and visibility are set
    // here and the options' places are left as they are.
    const QuestionEntry *entry = FindQuestion(kind);
    program.surface.SetCaption(Control::Label1, entry->Prompt);
    for (int n = 1; n <= 4; ++n) {
        // Options are numbered from 1 and the captions from 0, so Option1 takes OptionCaptions[0]
        // and Option4 takes OptionCaptions[3].
        program.surface.SetCaption(optionControl(n), entry->OptionCaptions[static_cast<std::size_t>(n - 1)]);
        program.surface.SetVisible(optionControl(n), true);
    }
}

// Breaks the label's text by words at the label's own width and font, and returns the text of each
// line. The pieces are cut straight from the caption, so a space at a break stays at the end of
// its line.
QStringList linesOf(const QLabel *label)
{
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is read: it decides how many characters the line
        // takes, and so its textLength and where the next line starts.
        line.setLineWidth(label->width());
        lines << label->text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The slots without a _data partner run once, the others once per row. Q_OBJECT is needed for
// QTest to find the slots by name.
class Form1Layout : public ProgramTest
{
    Q_OBJECT

private slots:
    void window();
    void controls_data();
    void controls();
    void stacking_data();
    void stacking();
    void tabOrder_data();
    void tabOrder();
    void accessibleStateFollowsControls();
    void questionTextsFit_data();
    void questionTextsFit();
    void fixedTextsFit();
    void noAccessKeysNoDefaultButton();
};

void Form1Layout::window()
{
    // The window opens at its fixed place and size, with its title, colour and fixed frame.
    Form1 &form = m_program->form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Знатокус        9 класс"));
    QCOMPARE(form.geometry(), QRect(111, 109, 735, 421));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, so both are
    // compared with the size in the geometry.
    QCOMPARE(form.minimumSize(), QSize(735, 421));
    QCOMPARE(form.maximumSize(), QSize(735, 421));
    const Qt::WindowFlags flags = form.windowFlags();
#ifdef Q_OS_WIN
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
#else
    // A main window: X window managers keep a dialog that has no managed parent on the task bar.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
#endif
    for (Qt::WindowType hint : {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint})
        QVERIFY(flags.testFlag(hint));
    for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowStaysOnTopHint})
        QVERIFY(!flags.testFlag(hint));
    // The point (200, 415) is bare window: the side pictures end at x 152 and the lowest labels at
    // y 408. A control moved over it would make this test its colour instead of the form's.
    QCOMPARE(form.grab().toImage().pixelColor(200, 415), QColor(0xC0, 0xFF, 0xC0));
    // The start button has the focus at opening, and the tab order row for that state begins with
    // it too.
    QCOMPARE(QApplication::focusWidget(), m_program->widget(Control::Command1));
}

// The row's tag is the control's object name, and controls() looks the widget up by it. Rows run
// from front to back, the order that the stacking test relies on. Geometry is relative to the
// parent, so the options' places count from Frame1's corner and the others' from the window's.
void Form1Layout::controls_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("fontPixels"); // 0: shows no text
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("background"); // invalid: paints none
    QTest::addColumn<QColor>("text");
    QTest::addColumn<int>("alignment"); // labels only
    QTest::addColumn<int>("role");      // what a screen reader learns of it
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    // A default-constructed QColor is invalid, and controls() skips the colour comparison for it.
    const QColor light(0xC0, 0xFF, 0xC0), black(Qt::black), none;
    const int left = Qt::AlignLeft | Qt::AlignTop, right = Qt::AlignRight | Qt::AlignTop,
              centre = Qt::AlignHCenter | Qt::AlignTop;
    const int button = QAccessible::Button, text = QAccessible::StaticText, graphic = QAccessible::Graphic,
              radio = QAccessible::RadioButton;
    QTest::newRow("Command4") << "QPushButton" << pixels(5280, 5040, 2775, 495) << false << "Следующий вопрос" << 16 << true
                              << none << black << 0
                              << button << "Следующий вопрос" << "";
    QTest::newRow("Picture1") << "znatokus::PictureBox" << pixels(2640, 1200, 8055, 3735) << true << "" << 0 << false
                              << light << none << 0
                              << graphic << "Фотография: горная дорога" << "";
    QTest::newRow("Command3") << "QPushButton" << pixels(8640, 5040, 1935, 495) << true << "Выход" << 16 << true << none
                              << black << 0
                              << button << "Выход" << "";
    QTest::newRow("Command2") << "QPushButton" << pixels(2760, 5040, 1935, 495) << true << "Проверить" << 16 << true << none
                              << black << 0
                              << button << "Проверить" << "";
    QTest::newRow("Command1") << "QPushButton" << pixels(5640, 5040, 2055, 495) << true << "Начать тест" << 16 << true << none
                              << black << 0
                              << button << "Начать тест" << "";
    QTest::newRow("Frame1") << "QGroupBox" << pixels(2520, 2160, 8295, 2775) << true << "" << 16 << true << light
                            << QColor(0x00, 0x80, 0x00) << 0
                            << int(QAccessible::Grouping) << "" << "";
    // The four options start hidden on one and the same place, 24, 24, 793, 25 in the frame. They
    // are far wider than the frame's 553 pixels, so the frame clips them at its right edge.
    for (const char *option : {"Option4", "Option3", "Option2", "Option1"})
        QTest::newRow(option) << "znatokus::OptionButton" << pixels(360, 360, 11895, 375) << false << "" << 16 << false
                              << light << black << 0 << radio << "" << "";
    // Labels that start empty are given a description, as an empty caption yields an empty name.
    // Labels with a fixed caption have that caption as their name and no description.
    QTest::newRow("Label8") << "QLabel" << pixels(9480, 120, 1095, 375) << true << "" << 16 << false << light << black << left
                            << text << "" << "Всего вопросов";
    QTest::newRow("Image7") << "znatokus::ImageControl" << pixels(120, 120, 2055, 5895) << false << "" << 0 << false << none
                            << none << 0
                            << graphic << "Панель элементов: стрелка указывает на третий ряд справа" << "";
    QTest::newRow("Image6") << "znatokus::ImageControl" << pixels(120, 120, 2055, 5895) << false << "" << 0 << false << none
                            << none << 0
                            << graphic << "Панель элементов: стрелка указывает на первый ряд справа" << "";
    QTest::newRow("Image5") << "znatokus::ImageControl" << pixels(120, 120, 2055, 5895) << false << "" << 0 << false << none
                            << none << 0
                            << graphic << "Панель элементов: стрелка указывает на второй ряд слева" << "";
    QTest::newRow("Image4") << "znatokus::ImageControl" << pixels(120, 120, 2175, 5895) << false << "" << 0 << false << none
                            << none << 0
                            << graphic << "Панель элементов: стрелка указывает на второй ряд справа" << "";
    QTest::newRow("Image3") << "znatokus::ImageControl" << pixels(120, 120, 2175, 5895) << true << "" << 0 << false << none
                            << none << 0
                            << graphic << "Окно свойств метки Label7" << "";
    QTest::newRow("Image1") << "znatokus::ImageControl" << pixels(4680, 240, 1455, 735) << true << "" << 0 << false << none
                            << none << 0
                            << graphic << "Компьютер" << "";
    QTest::newRow("Label7") << "QLabel" << pixels(5520, 5640, 2295, 255) << true << "" << 13 << true << light
                            << QColor(0xC0, 0x00, 0x00) << centre
                            << text << "" << "Состояние ответа";
    QTest::newRow("Label6") << "QLabel" << pixels(9000, 120, 615, 375) << true << "" << 16 << false << light << black << left
                            << text << "" << "Номер вопроса";
    QTest::newRow("Label5") << "QLabel" << pixels(7560, 120, 1335, 375) << true << "Вопрооос:" << 16 << false << light << black
                            << right
                            << text << "Вопрооос:" << "";
    QTest::newRow("Label4") << "QLabel" << pixels(9000, 480, 615, 255) << true << "" << 16 << false << light << black << left
                            << text << "" << "Число ошибок";
    QTest::newRow("Label3") << "QLabel" << pixels(7560, 480, 1335, 255) << true << "Ощибок:" << 16 << false << light << black
                            << right
                            << text << "Ощибок:" << "";
    QTest::newRow("Label2") << "QLabel" << pixels(8640, 5640, 2055, 495) << true << "Кленоярская школа, 2007-2008 уч. год" << 13
                            << false << light << black << centre
                            << text << "Кленоярская школа, 2007-2008 уч. год" << "";
    QTest::newRow("Label1") << "QLabel" << pixels(2520, 1200, 8175, 1095) << true << "" << 18 << false << light << black << left
                            << text << "" << "Вопрос";
}

void Form1Layout::controls()
{
    // Each control has its kind, place, size, visibility, caption, font, colours and alignment at start,
    // and the role, name and purpose a screen reader learns.
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QFETCH(QString, caption);
    QFETCH(int, fontPixels);
    QFETCH(bool, bold);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(int, alignment);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);

    const QString objectName = QString::fromLatin1(QTest::currentDataTag());
    QWidget *widget = m_program->widget(byName(objectName));
    QCOMPARE(widget->objectName(), objectName);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // The options are children of the frame and all other controls are children of the window. A
    // wrong parent would also shift the geometry compared next.
    const QString container = objectName.startsWith(QLatin1String("Option")) ? QStringLiteral("Frame1") : QStringLiteral("Form1");
    QCOMPARE(widget->parentWidget()->objectName(), container);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isVisible(), visible);
    QCOMPARE(test::caption(widget), caption);
    QVERIFY(widget->isEnabled());
    if (fontPixels != 0) {
        QCOMPARE(widget->font().pixelSize(), fontPixels);
        QCOMPARE(widget->font().bold(), bold);
        QVERIFY(!widget->font().italic() && !widget->font().underline() && !widget->font().strikeOut());
        // QFontInfo reports the font really in use, whereas font().family() would only repeat the
        // requested name even where a substitute is drawn.
        QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
    }
    if (background.isValid())
        QCOMPARE(widget->palette().color(QPalette::Window), background);
    // The role differs by kind of widget, a button's text having another role than a label's, so
    // the widget is asked for it.
    if (text.isValid())
        QCOMPARE(widget->palette().color(widget->foregroundRole()), text);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(int(label->alignment()), alignment);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Without the automatic fill the label would not paint its palette background, and the
        // colour compared above would not be seen on screen.
        QVERIFY(label->autoFillBackground());
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
}

// Each point must lie inside both controls, or the second half of the test finds nothing. For
// "frame over prompt" the point is 333, 150 in pixels: the frame starts at y 144 and the prompt
// ends at y 152, so only nine rows are shared.
void Form1Layout::stacking_data()
{
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QPoint>("point"); // in the window, twips
    QTest::newRow("photograph over prompt") << "Picture1" << "Label1" << QPoint(3000, 1500);
    QTest::newRow("photograph over frame") << "Picture1" << "Frame1" << QPoint(5000, 3000);
    QTest::newRow("frame over prompt") << "Frame1" << "Label1" << QPoint(5000, 2250);
    QTest::newRow("option over frame") << "Option1" << "Frame1" << QPoint(10700, 2700);
    QTest::newRow("Option4 over Option3") << "Option4" << "Option3" << QPoint(3000, 2700);
    QTest::newRow("Option2 over Option1") << "Option2" << "Option1" << QPoint(3000, 2700);
    QTest::newRow("next over start") << "Command4" << "Command1" << QPoint(6000, 5200);
    QTest::newRow("question picture over side picture") << "Image4" << "Image3" << QPoint(1000, 3000);
    QTest::newRow("Image7 over Image4") << "Image7" << "Image4" << QPoint(1000, 3000);
    QTest::newRow("Image5 over Image3") << "Image5" << "Image3" << QPoint(1000, 3000);
    QTest::newRow("Label8 over Label6") << "Label8" << "Label6" << QPoint(9540, 200);
}

void Form1Layout::stacking()
{
    // Where two controls overlap, the one earlier in the window's table lies in front.
    QFETCH(QString, front);
    QFETCH(QString, back);
    QFETCH(QPoint, point);
    Form1 &form = m_program->form;
    QWidget *frontWidget = m_program->widget(byName(front));
    QWidget *backWidget = m_program->widget(byName(back));
    // Only the pair under test may decide what is found at the point, so the window's direct
    // children are hidden first. The options go out of sight with their frame.
    for (QWidget *child : form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    for (QWidget *widget : {frontWidget, backWidget}) {
        widget->show();
        // An option's frame was hidden by the loop above and has to be shown again, as a child of
        // a hidden widget stays invisible.
        widget->parentWidget()->show();
    }
    // MoveTo takes twips, so Image3 goes from x 8 to x 16 and still covers the tested column, 66.
    if (back == QLatin1String("Image3"))
        m_program->surface.MoveTo(Control::Image3, 240, 120); // its right strip must not decide the point
    // Integer division drops the remainder: 1000, 3000 becomes 66, 200.
    const QPoint at(point.x() / 15, point.y() / 15);
    QCOMPARE(form.childAt(at), frontWidget);
    // With the front control gone the back one must turn up at the same point. This proves that
    // the two really overlap there and that the first comparison was about their order.
    frontWidget->hide();
    QCOMPARE(form.childAt(at), backWidget);
}

// Hidden controls are no tab stops: before the start the options and Command4 are missing, and
// during the run Command1 is. Of the four options only Option1 is listed, so the group counts as a
// single stop.
void Form1Layout::tabOrder_data()
{
    QTest::addColumn<int>("questionsShown"); // 0: before the start
    QTest::addColumn<QStringList>("order");
    QTest::newRow("at opening") << 0 << QStringList{"Command1", "Command2", "Command3", "Picture1"};
    QTest::newRow("during the run") << 1 << QStringList{"Option1", "Command2", "Command3", "Picture1", "Command4"};
    QTest::newRow("tenth question, out of sight") << 10
                                                  << QStringList{"Option1", "Command2", "Command3", "Picture1", "Command4"};
}

void Form1Layout::tabOrder()
{
    // Tab and Shift+Tab walk the focusable controls in the keyboard order, also those moved out of sight.
    QFETCH(int, questionsShown);
    QFETCH(QStringList, order);
    Program &program = *m_program;
    if (questionsShown > 0) {
        program.quiz.StartTest();
        // Answers each earlier question rightly and moves on. With questionsShown at 10 the loop
        // runs for positions 1 to 9 and leaves the tenth question up; with 1 it does not run at
        // all.
        for (int position = 1; position < questionsShown; ++position) {
            program.surface.SetChecked(rightOption(kindAt(program, position)), true);
            program.quiz.CheckAnswer();
            program.quiz.NextQuestion();
        }
        program.surface.SetChecked(Control::Option1, false);
    }
    // Label6 shows the question's number, or nothing before the start. Checking it first makes
    // sure that the walk below happens on the intended question.
    QCOMPARE(caption(program.widget(Control::Label6)), questionsShown > 0 ? QString::number(questionsShown) : QString());
    program.widget(byName(order.first()))->setFocus(Qt::TabFocusReason);

    // One key press per entry makes a full circle, so the list is one longer than the order and
    // ends where it began. The focus is read anew before each press, since the last one moved it.
    QStringList forward{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, order + QStringList{order.first()});

    // The forward walk ended on the first control, so this one starts there. For an order of A, B,
    // C the expected names are A, C, B, A.
    QStringList backward{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget()->objectName();
    }
    QStringList reversed(order.rbegin(), order.rend());
    QCOMPARE(backward, QStringList{order.first()} + reversed);
}

void Form1Layout::accessibleStateFollowsControls()
{
    // Names follow the captions the quiz writes, and hidden pictures are not reported as shown.
    Program &program = *m_program;
    const auto nameOf = [&](Control control) {
        return QAccessible::queryAccessibleInterface(program.widget(control))->text(QAccessible::Name);
    };
    const auto invisible = [&](Control control) {
        return QAccessible::queryAccessibleInterface(program.widget(control))->state().invisible;
    };
    // The start fills the prompt, the number, the frame's title and the options, so the names read
    // below come from captions written after the window was built.
    program.quiz.StartTest();
    const QuestionEntry *first = FindQuestion(kindAt(program, 1));
    QCOMPARE(nameOf(Control::Label1), fromUtf8(first->Prompt));
    QCOMPARE(nameOf(Control::Label6), QStringLiteral("1"));
    QCOMPARE(nameOf(Control::Frame1), fromUtf8(Texts::FrameCaption));
    QCOMPARE(nameOf(Control::Option1), fromUtf8(first->OptionCaptions[0]));
    program.surface.SetCaption(Control::Label7, "Ответ принят");
    QCOMPARE(nameOf(Control::Label7), QStringLiteral("Ответ принят"));

    // Image5 is hidden and Image3 shown at this moment; the state must follow once Image5 is made
    // visible.
    QVERIFY(invisible(Control::Image5));
    QVERIFY(!invisible(Control::Image3));
    program.surface.SetVisible(Control::Image5, true);
    QVERIFY(!invisible(Control::Image5));
}

void Form1Layout::questionTextsFit_data()
{
    QTest::addColumn<int>("kind");
    // Rows come from the bank itself, so a question added there is measured without a change here.
    for (const QuestionEntry &entry : QuestionBank)
        QTest::addRow("kind %d", entry.QuestionKind) << entry.QuestionKind;
}

void Form1Layout::questionTextsFit()
{
    // Every prompt fits the prompt label and every answer stands on one line inside the frame.
    QFETCH(int, kind);
    Program &program = *m_program;
    // Puts the options at their places in the run; present() then swaps in the captions of the
    // kind under test.
    program.quiz.StartTest();
    present(program, kind);

    auto *prompt = program.form.label(Control::Label1);
    // heightForWidth gives the height of the text when wrapped at the label's width, so a prompt
    // with one line too many exceeds the label's 73 pixels.
    QVERIFY2(prompt->heightForWidth(prompt->width()) <= prompt->height(), qPrintable(prompt->text()));

    auto *frame = program.form.frame(Control::Frame1);
    for (int n = 1; n <= 4; ++n) {
        auto *option = program.form.option(optionControl(n));
        QStyleOptionButton style;
        // initFrom copies only the general state such as the rectangle, font metrics and palette;
        // the text has to be set by hand.
        style.initFrom(option);
        style.text = option->text();
        const QRect contents = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
        // Adds up, in the frame's coordinates, the option's left, the offset of its text behind
        // the round mark, and the text's length. The option's own width is no measure, as it runs
        // past the frame.
        const int textRight = option->x() + contents.left() + option->fontMetrics().horizontalAdvance(option->text());
        // The 2 pixels kept free are the frame's border. In a frame 553 wide the text may end at
        // 551 at most.
        QVERIFY2(textRight <= frame->width() - 2, qPrintable(option->text()));
        QVERIFY(option->fontMetrics().height() <= option->height());
        QVERIFY(option->geometry().bottom() < frame->height() - 2);
    }
}

void Form1Layout::fixedTextsFit()
{
    // The fixed captions fit their controls; the footer shows on two lines broken at a space.
    Program &program = *m_program;
    program.quiz.StartTest();
    // Two digits are the widest these labels get here: the tab order test reaches question 10.
    program.surface.SetCaption(Control::Label4, "10");
    program.surface.SetCaption(Control::Label6, "10");
    program.surface.SetCaption(Control::Label7, Texts::AnswerAccepted);

    for (Control control : {Control::Command1, Control::Command2, Control::Command3, Control::Command4}) {
        auto *button = program.form.commandButton(control);
        QStyleOptionButton style;
        style.initFrom(button);
        style.text = button->text();
        // The contents rectangle leaves out the button's border, so a caption that would run into
        // the edge fails although it is narrower than the button.
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &style, button);
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= contents.width(), qPrintable(button->text()));
        QVERIFY(button->fontMetrics().height() <= contents.height());
    }

    // Single-line labels: the inked text, not the font's full line box, must lie inside.
    for (Control control : {Control::Label3, Control::Label4, Control::Label5, Control::Label6, Control::Label7, Control::Label8}) {
        auto *label = program.form.label(control);
        QCOMPARE(linesOf(label).size(), 1);
        const QRect ink = label->fontMetrics().tightBoundingRect(label->text());
        QVERIFY2(ink.width() <= label->width(), qPrintable(label->text()));
        // The tight rectangle is measured from the baseline, with positive values below it. The
        // text stands at the label's top, so its lowest inked row is the ascent plus that bottom.
        // With an ascent of 14 and a tail reaching 2 the row is 16, which still fits Label3's
        // height of 17.
        QVERIFY2(label->fontMetrics().ascent() + ink.bottom() < label->height(), qPrintable(label->text()));
    }

    auto *footer = program.form.label(Control::Label2);
    // The first line keeps its trailing space, as linesOf cuts the caption without trimming it.
    QCOMPARE(linesOf(footer), (QStringList{"Кленоярская школа, ", "2007-2008 уч. год"}));
    QVERIFY(footer->heightForWidth(footer->width()) <= footer->height());

    auto *frame = program.form.frame(Control::Frame1);
    // The style works out the title's rectangle from this option, so the text, the alignment and
    // the parts in use must be filled in before it is asked.
    QStyleOptionGroupBox style;
    style.initFrom(frame);
    style.text = frame->title();
    style.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    style.textAlignment = frame->alignment();
    const QRect caption = frame->style()->subControlRect(QStyle::CC_GroupBox, &style, QStyle::SC_GroupBoxLabel, frame);
    QVERIFY(caption.width() >= frame->fontMetrics().horizontalAdvance(frame->title()));
    QVERIFY(caption.right() < frame->width() - 2);
    QVERIFY(caption.left() < 20); // at the left of the top edge
}

void Form1Layout::noAccessKeysNoDefaultButton()
{
    // Enter and Escape press no button and no Alt key reaches a control, even with '&' in a caption.
    Program &program = *m_program;
    program.quiz.StartTest();
    // Qt normally reads "&B" in a title as the access key Alt+B, and "&D" in an option's caption
    // as Alt+D. Both captions must reach a screen reader with the '&' intact.
    program.surface.SetCaption(Control::Frame1, "A&B");
    program.surface.SetCaption(Control::Option1, "C&D");
    QCOMPARE(QAccessible::queryAccessibleInterface(program.widget(Control::Frame1))->text(QAccessible::Name), QStringLiteral("A&B"));
    QCOMPARE(QAccessible::queryAccessibleInterface(program.widget(Control::Option1))->text(QAccessible::Name), QStringLiteral("C&D"));
    // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers.
    // The spies have to exist before the first key is sent.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (Control control : {Control::Command1, Control::Command2, Control::Command3, Control::Command4}) {
        auto *button = program.form.commandButton(control);
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    }
    // The keys are tried from a command button and from an option, since a dialog may treat Enter
    // differently when a button has the focus.
    for (Control focused : {Control::Command2, Control::Option2}) {
        program.widget(focused)->setFocus();
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    }
    for (const auto &spy : clicks)
        QCOMPARE(spy->count(), 0);
    // The spies watch the command buttons only; whether Alt+D reached Option1 shows in its checked
    // state.
    QVERIFY(!program.form.option(Control::Option1)->isChecked());
}

// The class with Q_OBJECT is defined in a source file and not in a header, so its moc output has
// to be included after the definition.
QTEST_MAIN(Form1Layout)
#include "tst_form1layout.moc"
