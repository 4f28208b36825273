/*
 * Builds the quiz window from two compile-time tables, one row per control and one per click, and
 * lets the quiz change its captions and raise notices. The constructor walks the control table
 * once to make, place, paint and stack the widgets, then again to chain them for the keyboard.
 * Widgets land in an array indexed by Control, which the typed accessors and the caption setter
 * read afterwards. The static assertions guard what the constructor takes for granted, so a wrong
 * row stops the build. Clicks do nothing until connectTo() has run, and the window appears only
 * with open().
 */
#include "window/form/Form1.h"

#include "assets/Pictures.h"
#include "content/Texts.h"
#include "quiz/Quiz.h"
#include "window/desktop/ClientArea.h"
#include "window/desktop/Desktop.h"
#include "window/desktop/Native.h"
#include "window/form/Appearance.h"
#include "window/form/GraphicAccessible.h"
#include "window/form/ImageControl.h"
#include "window/form/OptionButton.h"
#include "window/form/PictureBox.h"
#include "window/form/Utf8.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace znatokus {

namespace {

// The colours carry no alpha bits. QColor's constructor from QRgb ignores alpha and gives an
// opaque colour, so plain 0xRRGGBB values serve.
struct Look
{
    std::optional<QRgb> background; // none: transparent pixels show what lies beneath
    QRgb text;
    // The pixels are points at 96 dpi: 12 * 96 / 72 = 16. 0 means that the row sets no font at
    // all, as for images and the picture box.
    int fontPixels; // 12 pt = 16 px, 9.75 pt = 13 px, 13.5 pt = 18 px
    bool bold;
    Qt::AlignmentFlag alignment;
};

// Position is relative to the container, not to the window. The picture is held by address, so the
// table can be constexpr although the QString it points to is read only when the widget is made.
struct ControlRow
{
    Control name;
    Control container;
    int left, top, width, height; // twips
    // Only command buttons, options and the picture box are sorted by this. The numbers on labels
    // and the frame have no effect on the order, and gaps do no harm.
    int tabIndex;                 // -1: never takes the focus by Tab
    bool visibleAtStart;
    std::string_view caption; // UTF-8
    Look look;
    const QString *picture;      // what an image or the picture box shows
    std::string_view accessible; // images: what they show; labels: what they are for
};

constexpr QRgb Yellow = 0xFFFF00, Green = 0x00C000, LightGreen = 0xC0FFC0;
constexpr QRgb Black = 0x000000, DarkGreen = 0x008000, DarkRed = 0xC00000;
constexpr int NoTab = -1;

constexpr Look YellowButton = {Yellow, Black, 16, true, Qt::AlignHCenter};
constexpr Look GreenButton = {Green, Black, 16, true, Qt::AlignHCenter};
constexpr Look PictureLook = {LightGreen, Black, 0, false, Qt::AlignLeft};
constexpr Look FrameLook = {LightGreen, DarkGreen, 16, true, Qt::AlignLeft};
constexpr Look OptionLook = {LightGreen, Black, 16, false, Qt::AlignLeft};
constexpr Look ImageLook = {std::nullopt, Black, 0, false, Qt::AlignLeft};
constexpr Look Left12 = {LightGreen, Black, 16, false, Qt::AlignLeft};
constexpr Look Right12 = {LightGreen, Black, 16, false, Qt::AlignRight};

using C = Control;
namespace T = Texts;

// Front to back: a control lies in front of every later one it overlaps.
constexpr ControlRow Controls[] = {
    {C::Command4, C::Form1, 5280, 5040, 2775, 495, 16, false, T::NextCaption, GreenButton, nullptr, {}},
    {C::Picture1, C::Form1, 2640, 1200, 8055, 3735, 15, true, "", PictureLook, &Pictures::Title, T::PhotographName},
    {C::Command3, C::Form1, 8640, 5040, 1935, 495, 11, true, T::ExitCaption, GreenButton, nullptr, {}},
    {C::Command2, C::Form1, 2760, 5040, 1935, 495, 9, true, T::CheckCaption, GreenButton, nullptr, {}},
    {C::Command1, C::Form1, 5640, 5040, 2055, 495, 2, true, T::StartCaption, YellowButton, nullptr, {}},
    {C::Frame1, C::Form1, 2520, 2160, 8295, 2775, 1, true, "", FrameLook, nullptr, {}},
    {C::Option4, C::Frame1, 360, 360, 11895, 375, 7, false, "", OptionLook, nullptr, {}},
    {C::Option3, C::Frame1, 360, 360, 11895, 375, 6, false, "", OptionLook, nullptr, {}},
    {C::Option2, C::Frame1, 360, 360, 11895, 375, 5, false, "", OptionLook, nullptr, {}},
    {C::Option1, C::Frame1, 360, 360, 11895, 375, 4, false, "", OptionLook, nullptr, {}},
    {C::Label8, C::Form1, 9480, 120, 1095, 375, 17, true, "", Left12, nullptr, T::OutOfPurpose},
    {C::Image7, C::Form1, 120, 120, 2055, 5895, NoTab, false, "", ImageLook, &Pictures::ToolboxCommandButton,
     T::ToolboxCommandButtonName},
    {C::Image6, C::Form1, 120, 120, 2055, 5895, NoTab, false, "", ImageLook, &Pictures::ToolboxPictureBox,
     T::ToolboxPictureBoxName},
    {C::Image5, C::Form1, 120, 120, 2055, 5895, NoTab, false, "", ImageLook, &Pictures::ToolboxLabel,
     T::ToolboxLabelName},
    {C::Image4, C::Form1, 120, 120, 2175, 5895, NoTab, false, "", ImageLook, &Pictures::ToolboxTextBox,
     T::ToolboxTextBoxName},
    {C::Image3, C::Form1, 120, 120, 2175, 5895, NoTab, true, "", ImageLook, &Pictures::Side, T::SidePictureName},
    {C::Image1, C::Form1, 4680, 240, 1455, 735, NoTab, true, "", ImageLook, &Pictures::Computer, T::ComputerName},
    {C::Label7, C::Form1, 5520, 5640, 2295, 255, 14, true, "", {LightGreen, DarkRed, 13, true, Qt::AlignHCenter}, nullptr,
     T::StatusPurpose},
    {C::Label6, C::Form1, 9000, 120, 615, 375, 13, true, "", Left12, nullptr, T::QuestionNumberPurpose},
    {C::Label5, C::Form1, 7560, 120, 1335, 375, 12, true, T::QuestionNumberCaption, Right12, nullptr, {}},
    {C::Label4, C::Form1, 9000, 480, 615, 255, 10, true, "", Left12, nullptr, T::ErrorCountPurpose},
    {C::Label3, C::Form1, 7560, 480, 1335, 255, 8, true, T::ErrorCountCaption, Right12, nullptr, {}},
    {C::Label2, C::Form1, 8640, 5640, 2055, 495, 3, true, T::Footer,
     {LightGreen, Black, 13, false, Qt::AlignHCenter}, nullptr, {}},
    {C::Label1, C::Form1, 2520, 1200, 8175, 1095, 0, true, "", {LightGreen, Black, 18, false, Qt::AlignLeft}, nullptr, T::PromptPurpose},
};

// The action is a pointer to a member of Quiz, so the table needs no quiz object until connectTo()
// supplies one.
struct Click
{
    Control button;
    void (Quiz::*action)();
};

constexpr Click Clicks[] = {
    {C::Command1, &Quiz::StartTest},
    {C::Command2, &Quiz::CheckAnswer},
    {C::Command3, &Quiz::ExitTest},
    {C::Command4, &Quiz::NextQuestion},
};

// What the tables must agree on with the list of controls, checked as the program compiles.

constexpr bool everyControlHasOneRow()
{
    // Counts the rows of each value from 0 up to ControlCount, so the enumerators must run without
    // gaps from 0. Exactly one row each means the constructor fills every slot of m_widgets. The
    // window must have none, since make() has no widget for it and the constructor enters it by
    // hand.
    for (int i = 0; i < ControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        int rows = 0;
        for (const ControlRow &row : Controls)
            rows += row.name == control;
        if (rows != (kindOf(control) == ControlKind::Window ? 0 : 1))
            return false;
    }
    return true;
}
static_assert(everyControlHasOneRow(), "each control but the window needs exactly one row in Controls");

// A control is made inside its container, so the container must be made first.
constexpr bool containersComeFirst()
{
    // The window needs no earlier row because the constructor stores it before the loop. Example:
    // Option4 names Frame1, whose row comes just before, so it passes; moved above Frame1 it would
    // fail, and its container would still be null when it is made.
    for (const ControlRow &row : Controls) {
        if (row.container == C::Form1)
            continue;
        if (kindOf(row.container) != ControlKind::Frame)
            return false;
        bool before = false;
        for (const ControlRow &earlier : Controls) {
            // Stopping at the row itself, before names are compared, also rejects a control that
            // names itself as its container.
            if (&earlier == &row)
                break;
            before = before || earlier.name == row.container;
        }
        if (!before)
            return false;
    }
    return true;
}
static_assert(containersComeFirst(), "a control lies in the window or in a frame of an earlier row");

constexpr bool looksFitKinds()
{
    // paint(), buttonStyle() and frameStyle() get the background by dereferencing the optional
    // without a test. This check is what makes that valid for every kind but images, which never
    // reach them.
    for (const ControlRow &row : Controls) {
        const ControlKind kind = kindOf(row.name);
        // Only images let what lies beneath show through.
        if (row.look.background.has_value() == (kind == ControlKind::Image))
            return false;
        // The constructor sets captions only on kinds that have one, so text in another row would
        // be dropped without a sign.
        if (!row.caption.empty() && !hasCaption(kind))
            return false;
    }
    return true;
}
// Whether a row has its picture cannot be asked here: the sanitizer build gives up assuming
// that an object's address is not null.
static_assert(looksFitKinds(), "backgrounds and captions only on controls of a kind that shows them");

constexpr bool clicksAreButtonsOnce()
{
    // Each click is compared with itself too, so a button listed once counts 1. Listed twice it
    // would be connected twice, and one press would run both actions.
    for (const Click &click : Clicks) {
        if (kindOf(click.button) != ControlKind::CommandButton)
            return false;
        int times = 0;
        for (const Click &other : Clicks)
            times += other.button == click.button;
        if (times != 1)
            return false;
    }
    return true;
}
static_assert(clicksAreButtonsOnce(), "each click handler belongs to one command button");

// The length is passed along because a string_view need not end in a null character.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Buttons and the frame would read '&' as an access key; the window has none.
QString literally(QString text)
{
    // Example: "A & B" becomes "A && B", which Qt draws as "A & B".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Fusion shades a palette colour into a gradient; a style sheet with its own
// border paints the face solid. The black border marks the focus plainly.
QString buttonStyle(QRgb face)
{
    // name() gives the form a style sheet takes, so Yellow becomes "#ffff00". The border is 2 px
    // in every state, so the face keeps its size as focus comes and goes. The text colour is fixed
    // to black here and does not follow the row's look.
    const QString colour = QColor(face).name();
    return QStringLiteral("QPushButton { background-color: %1; color: #000000; border: 2px outset %1; }"
                          "QPushButton:focus { border: 2px solid #000000; }"
                          "QPushButton:pressed { border: 2px inset %1; }")
        .arg(colour);
}

// Fusion puts a group box's title above its border; the frame's caption sits
// on the top edge instead, interrupting the etched line.
QString frameStyle(const Look &look)
{
    // Half the caption's height puts the border level with the middle of the text: a font 18 px
    // high gives a margin of 9 px.
    const int middleOfCaption = QFontMetrics(Appearance::font(look.fontPixels, look.bold)).height() / 2;
    // The two-string arg() fills %1 and %2 together; the next arg() then takes the lowest marker
    // left, %3.
    return QStringLiteral("QGroupBox { background-color: %1; border: 2px groove #A0A0A0; margin-top: %3px; }"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
                          " padding: 0px 2px; color: %2; background-color: %1; }")
        .arg(QColor(*look.background).name(), QColor(look.text).name())
        .arg(middleOfCaption);
}

// Needs a look with a background. It starts from the widget's present palette, so roles not named
// here keep their colours.
void paint(QWidget &widget, const Look &look)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(*look.background));
    // Buttons of every kind fill their background with the Button role.
    palette.setColor(QPalette::Button, QColor(*look.background));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor(look.text));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The container becomes the Qt parent and so owns the new widget; nobody deletes it by hand. Only
// the window gives null, and no row may name it.
QWidget *make(const ControlRow &row, QWidget *container)
{
    switch (kindOf(row.name)) {
    case ControlKind::Window:
        break;
    case ControlKind::CommandButton: {
        auto *button = new QPushButton(container);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setStyleSheet(buttonStyle(*row.look.background));
        return button;
    }
    case ControlKind::PictureBox:
        // A picture box or image row must name a picture, since the pointer is followed without a
        // test.
        return new PictureBox(*row.picture, container);
    case ControlKind::Frame: {
        auto *frame = new QGroupBox(container);
        frame->setAlignment(Qt::AlignLeft);
        frame->setStyleSheet(frameStyle(row.look));
        return frame;
    }
    case ControlKind::OptionButton:
        return new OptionButton(container);
    case ControlKind::Label: {
        auto *label = new QLabel(container);
        // Plain text keeps characters such as '<' in a caption from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(row.look.alignment | Qt::AlignTop);
        label->setFocusPolicy(Qt::NoFocus);
        return label;
    }
    case ControlKind::Image:
        return new ImageControl(*row.picture, container);
    }
    return nullptr;
}

} // namespace

Form1::Form1()
{
    installGraphicAccessibility();

    Qt::WindowFlags flags = native::mainWindowType();
    // CustomizeWindowHint switches off the default title bar buttons, so only the title and the
    // close button are asked for.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setObjectName(latin1(controlName(Control::Form1)));
    setWindowTitle(fromUtf8(Texts::WindowTitle));
    setWindowIcon(QIcon(Pictures::Icon));
    setFixedSize(pixelsFromTwips(ClientWidth), pixelsFromTwips(ClientHeight));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(LightGreen));
    setPalette(palette);
    setAutoFillBackground(true);
    // Must precede the loop: rows placed in Form1 look up their parent through this slot.
    m_widgets[index(Control::Form1)] = this;

    for (const ControlRow &row : Controls) {
        const ControlKind kind = kindOf(row.name);
        QWidget *widget = make(row, this->widget(row.container));
        // Stored before anything else is done, because SetCaption() finds the widget through this
        // slot, as do later rows that lie inside it.
        m_widgets[index(row.name)] = widget;
        widget->setObjectName(latin1(controlName(row.name)));
        // Example: an option at 360 in a frame at 2520 starts 2880 twips from the window's left
        // edge. Its right end, 360 + 11895 = 12255, lies beyond the frame's width of 8295 and is
        // clipped there.
        widget->setGeometry(pixelsFromTwips(row.left), pixelsFromTwips(row.top), pixelsFromTwips(row.width),
                            pixelsFromTwips(row.height));
        if (row.look.background)
            paint(*widget, row.look);
        // The options run past the frame's right edge; filled, they would paint over its border.
        if (kind == ControlKind::OptionButton)
            widget->setAutoFillBackground(false);
        if (row.look.fontPixels != 0)
            widget->setFont(Appearance::font(row.look.fontPixels, row.look.bold));
        if (hasCaption(kind))
            SetCaption(row.name, fromUtf8(row.caption));
        // A screen reader takes a label's name from its text. Setting a name would hide that text,
        // so a label's purpose goes into the description instead.
        if (!row.accessible.empty()) {
            if (kind == ControlKind::Label)
                widget->setAccessibleDescription(fromUtf8(row.accessible));
            else
                widget->setAccessibleName(fromUtf8(row.accessible));
        }
        // A child hidden explicitly stays hidden when the window is shown. True only lets it
        // appear together with its parent.
        widget->setVisible(row.visibleAtStart);
        // Each control goes behind those made before it: the table runs front to back.
        widget->lower();
    }

    // A second pass, because setTabOrder() needs both widgets to exist and the table is ordered by
    // depth, not by Tab.
    std::vector<const ControlRow *> keyboardOrder;
    for (const ControlRow &row : Controls) {
        const ControlKind kind = kindOf(row.name);
        if (kind == ControlKind::CommandButton || kind == ControlKind::OptionButton || kind == ControlKind::PictureBox)
            keyboardOrder.push_back(&row);
    }
    // The order comes out as Command1 (2), Option1 to Option4 (4 to 7), Command2 (9), Command3
    // (11), Picture1 (15), Command4 (16).
    std::sort(keyboardOrder.begin(), keyboardOrder.end(),
              [](const ControlRow *a, const ControlRow *b) { return a->tabIndex < b->tabIndex; });
    // Pairs are linked from first to last, each starting where the one before ended, as
    // setTabOrder() requires for an unbroken chain.
    for (std::size_t i = 1; i < keyboardOrder.size(); ++i)
        setTabOrder(widget(keyboardOrder[i - 1]->name), widget(keyboardOrder[i]->name));
}

QWidget *Form1::widget(Control control) const
{
    return m_widgets[index(control)];
}

// Null when the control is of another kind. The same holds for the other typed accessors, so
// callers must ask for the kind the table gives.
QPushButton *Form1::commandButton(Control control) const
{
    return qobject_cast<QPushButton *>(widget(control));
}

OptionButton *Form1::option(Control control) const
{
    return qobject_cast<OptionButton *>(widget(control));
}

QLabel *Form1::label(Control control) const
{
    return qobject_cast<QLabel *>(widget(control));
}

QGroupBox *Form1::frame(Control control) const
{
    return qobject_cast<QGroupBox *>(widget(control));
}

// The quiz is captured by reference and must outlive these connections, which end with the window.
// Call this once: a second call would run each action twice per click.
void Form1::connectTo(Quiz &quiz)
{
    for (const Click &click : Clicks) {
        QPushButton *button = commandButton(click.button);
        const auto action = click.action;
        connect(button, &QAbstractButton::clicked, this, [&quiz, action] { (quiz.*action)(); });
    }
}

void Form1::open()
{
    // Before show() this places the client area, not the frame.
    setGeometry(pixelsFromTwips(ClientLeft), pixelsFromTwips(ClientTop), pixelsFromTwips(ClientWidth),
                pixelsFromTwips(ClientHeight));
    keepOffTaskbar(*this);
    keepTitlesLegible();
    keepAsPlaced(*this);
    show();
    // Openbox focuses a new main window that is off the task bar only when it asks.
    activateWindow();
    // Focus given while the window is not yet active is remembered and takes effect once it is.
    widget(Control::Command1)->setFocus(Qt::OtherFocusReason);
}

// The widget's class decides how the text is set: labels and the window title take it as it is,
// buttons and the frame with '&' doubled. A control that matches no branch is left alone.
void Form1::SetCaption(Control control, const QString &text)
{
    QWidget *widget = this->widget(control);
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(literally(text));
    else if (auto *frame = qobject_cast<QGroupBox *>(widget))
        frame->setTitle(literally(text));
    else if (widget == this)
        setWindowTitle(text);
}

// Blocks in an event loop of its own until the notice is dismissed, so the caller goes on only
// after the user has answered. Empty readings leave Qt's own descriptions in place.
void Form1::ShowNotice(const QString &text, const NoticeReading &reading)
{
    QMessageBox notice(QMessageBox::Question, fromUtf8(Texts::NoticeTitle), text, QMessageBox::Ok, this);
    notice.setTextFormat(Qt::PlainText);
    if (!reading.description.isEmpty())
        notice.setAccessibleDescription(reading.description);
    if (!reading.buttonDescription.isEmpty())
        notice.button(QMessageBox::Ok)->setAccessibleDescription(reading.buttonDescription);
    notice.exec();
    // Openbox hands the focus back only to windows on the task bar.
    activateWindow();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing ends the run in every state, without a notice.
    event->accept();
    // Leaves the event loop with code 0, including a nested one, without depending on which
    // windows Qt still counts as open.
    QCoreApplication::exit(0);
}

} // namespace znatokus
