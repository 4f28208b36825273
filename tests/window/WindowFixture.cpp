/*
 * Support shared by the window tests: it gives each test function a freshly opened program and
 * offers helpers for clicking, reading captions, judging colours and finding right or wrong
 * answers. init() builds and opens the Program, and cleanup() destroys it, so m_program is usable
 * only between the two. Meanwhile the program's NoticeDismisser polls on a timer in the event
 * loop, records each message box it meets in seen and closes it.
 */
#include "WindowFixture.h"

#include "assets/Pictures.h"
#include "content/QuestionBank.h"
#include "window/form/Appearance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <algorithm>

namespace znatokus::test {

Program::Program()
{
    form.connectTo(quiz);
}

bool Program::open()
{
    form.open();
    return QTest::qWaitForWindowActive(&form);
}

void ProgramTest::initTestCase()
{
    Appearance::apply(*qApp);
}

void ProgramTest::init()
{
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->open());
}

void ProgramTest::cleanup()
{
    m_program.reset();
}

QString caption(const QWidget *widget)
{
    // A null widget fails the casts just as an unlisted kind does, and both give an empty string.
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(widget))
        return frame->title();
    return {};
}

void Click(QWidget *widget, QPoint at)
{
    // QPoint(0, 0) also counts as null, so asking for the top-left corner clicks the centre.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

void clickThroughWindow(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at.isNull() ? widget->rect().center() : at);
    // The window must have been shown before, since windowHandle() is null until a native window
    // exists.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
}

NoticeDismisser::NoticeDismisser()
{
    connect(&m_timer, &QTimer::timeout, this, &NoticeDismisser::poll);
    m_timer.start(20);
}

void NoticeDismisser::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    m_timer.stop(); // no second dismissal while whileUp runs
    // Recorded before whileUp runs, so the callback already finds this notice as the last entry of
    // seen.
    seen.append({box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                 box->button(QMessageBox::Ok) != nullptr, QApplication::activeModalWidget() == box});
    if (whileUp)
        whileUp();
    // A box without an OK button is closed by reject(), so it cannot stay up and block the test.
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    m_timer.start();
}

int kindAt(const Program &program, int position)
{
    return program.quiz.state().kindAt(position);
}

OptionButtonControl rightOption(int kind)
{
    return optionControl(FindQuestion(kind)->CorrectOption);
}

OptionButtonControl wrongOption(int kind)
{
    // Steps to the next option and wraps round: 1 gives 2, 3 gives 4, and 4 gives 1, so it never
    // equals the right one.
    return optionControl(FindQuestion(kind)->CorrectOption % 4 + 1);
}

bool withinRange(QRgb colour, const QImage &image, const QRect &footprint, int tolerance)
{
    // Starts inverted so that the first pixel sets both ends of each channel's range.
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    for (int v = footprint.top(); v <= footprint.bottom(); ++v) {
        for (int u = footprint.left(); u <= footprint.right(); ++u) {
            const QRgb c = image.pixel(u, v);
            const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], channels[i]);
                high[i] = std::max(high[i], channels[i]);
            }
        }
    }
    const int channels[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    // A channel spanning 100 to 120 with a tolerance of 5 accepts 95 to 125.
    for (int i = 0; i < 3; ++i)
        if (channels[i] < low[i] - tolerance || channels[i] > high[i] + tolerance)
            return false;
    return true;
}

void addStretchedPictureRows()
{
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("picture");
    QTest::newRow("Image1") << Control::Image1 << Pictures::Computer;
    QTest::newRow("Image3") << Control::Image3 << Pictures::Side;
    QTest::newRow("Image4") << Control::Image4 << Pictures::ToolboxTextBox;
    QTest::newRow("Image5") << Control::Image5 << Pictures::ToolboxLabel;
    QTest::newRow("Image6") << Control::Image6 << Pictures::ToolboxPictureBox;
    QTest::newRow("Image7") << Control::Image7 << Pictures::ToolboxCommandButton;
}

} // namespace znatokus::test
