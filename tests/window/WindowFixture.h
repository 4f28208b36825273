#pragma once

#include "quiz/Quiz.h"
#include "tests/quiz/ReplayRandomSource.h"
#include "window/form/Form1.h"
#include "window/WidgetSurface.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace znatokus::test {

struct SeenNotice
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QList<QAbstractButton *>::size_type buttonCount;
    bool okButton;
    bool windowModal; // the box is the modal widget that blocks Form1
};

// Dismisses every notice shortly after it comes up, recording what it showed,
// so that no test can hang on a notice it did not expect.
class NoticeDismisser final : public QObject
{
    Q_OBJECT

public:
    NoticeDismisser();

    QList<SeenNotice> seen;
    // Runs with each notice still up, before it is dismissed.
    std::function<void()> whileUp;

private:
    void poll();

    QTimer m_timer;
};

// The program as main() puts it together, with draws that put kind p at position p and choose
// LayoutA: the run is known in advance.
struct Program
{
    Program();

    QWidget *widget(Control control) const { return form.widget(control); }
    // A command button or an option; null for another kind.
    QAbstractButton *button(Control control) const { return qobject_cast<QAbstractButton *>(form.widget(control)); }
    // Shows the window and waits until it has the keyboard.
    bool open();

    Form1 form;
    WidgetSurface surface{form};
    ReplayRandomSource random{drawsFor(InKindOrder)};
    Quiz quiz{surface, random};
    NoticeDismisser notices;
};

// The test object of the window's tests: each test function starts on a freshly opened
// program with the program's own look, and leaves nothing behind for the next.
class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    std::unique_ptr<Program> m_program;
};

// What a text control shows: label text, button text or frame title.
QString caption(const QWidget *widget);

// A left click at a point of the widget (its centre unless given), sent to the widget.
void Click(QWidget *widget, QPoint at = {});

// A left click at a point of the widget, sent through the window as the platform would:
// Qt decides which widget gets it, and a modal notice blocks it.
void clickThroughWindow(QWidget *widget, QPoint at = {});

// Rows "Image1" … "Image7" of a data table with the columns control and picture: every image
// control that stretches its picture, with the picture it shows.
void addStretchedPictureRows();

// Whether each channel of a colour lies within the range that the pixels of `footprint` in `image`
// span there, widened by `tolerance` on either side.
bool withinRange(QRgb colour, const QImage &image, const QRect &footprint, int tolerance);

// The kind at a position of the known run, and the option that answers it.
int kindAt(const Program &program, int position);
OptionButtonControl rightOption(int kind);
OptionButtonControl wrongOption(int kind);

} // namespace znatokus::test
