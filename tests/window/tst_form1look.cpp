#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace znatokus;
using namespace znatokus::test;

namespace {

QImage grab(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString rgb(QRgb c)
{
    return QColor(c).name();
}

// The greatest difference of one channel between two colours.
int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Whether a grab matches a reference: each pixel within the tolerance of the range of the reference's
// 3 by 3 pixels around it. Inside the text rectangles the tolerance is wide, so that the glyphs' edges
// may fall a pixel aside or shade otherwise, as another FreeType or Qt draws them; anywhere else it is
// narrow. Returns the first pixel that does not match, or an empty text.
QString mismatch(const QImage &seen, const QImage &reference, const QList<QRect> &texts)
{
    if (seen.size() != reference.size())
        return QStringLiteral("size %1x%2 against %3x%4")
            .arg(seen.width()).arg(seen.height()).arg(reference.width()).arg(reference.height());
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const bool inText = std::any_of(texts.begin(), texts.end(), [&](const QRect &r) { return r.contains(x, y); });
            const int tolerance = inText ? 48 : 8;
            const QRgb c = seen.pixel(x, y);
            const QRect around = QRect(x - 1, y - 1, 3, 3) & reference.rect();
            if (!withinRange(c, reference, around, tolerance))
                return QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(rgb(c), rgb(reference.pixel(x, y)));
        }
    }
    return {};
}

} // namespace

class Form1Look : public ProgramTest
{
    Q_OBJECT

private slots:
    void buttonBorders();
    void optionsInTheirPlaces();
    void frameBorderAtTheOptionRows();
    void photographInASunkenBorder();
    void clickIntoThePhotographKeepsTheFocus();
    void noticeLook_data();
    void noticeLook();
};

void Form1Look::buttonBorders()
{
    // The focused button is ringed in black two pixels wide; the others stand out with a raised edge,
    // lighter along the top and the left than their face. The face is solid from top to bottom, not
    // shaded by the style.
    struct Ring
    {
        Control button;
        QRgb topLeft, bottomRight, face;
    };
    const Ring rings[] = {
        {Control::Command1, 0x000000, 0x000000, 0xFFFF00}, // the focus is here at opening
        {Control::Command2, 0x21FF21, 0x00C000, 0x00C000},
        {Control::Command3, 0x21FF21, 0x00C000, 0x00C000},
        {Control::Command4, 0x21FF21, 0x00C000, 0x00C000},
    };
    // The next button, hidden at opening, shown where it covers no other button.
    m_program->surface.MoveTo(Control::Command4, 5280, 4395);
    m_program->surface.SetVisible(Control::Command4, true);
    const QImage window = grab(&m_program->form);
    for (const Ring &ring : rings) {
        const QImage button = window.copy(m_program->widget(ring.button)->geometry());
        const int w = button.width(), h = button.height();
        for (int y = 4; y < h - 4; ++y)
            QCOMPARE(rgb(button.pixel(6, y)), rgb(ring.face));
        QCOMPARE(rgb(button.pixel(w - 7, h / 2)), rgb(ring.face));
        for (int i = 0; i < 3; ++i) {
            const QRgb topLeft = i < 2 ? ring.topLeft : ring.face, bottomRight = i < 2 ? ring.bottomRight : ring.face;
            const std::pair<QPoint, QRgb> points[] = {{{w / 2, i}, topLeft}, {{i, h / 2}, topLeft},
                                                      {{w / 2, h - 1 - i}, bottomRight}, {{w - 1 - i, h / 2}, bottomRight}};
            for (const auto &[at, wanted] : points) {
                const QRgb seen = button.pixel(at) & 0xFFFFFF;
                QVERIFY2(seen == wanted, qPrintable(QStringLiteral("%1 at %2,%3: %4 against %5")
                                                        .arg(QLatin1String(controlName(ring.button).data()))
                                                        .arg(at.x()).arg(at.y()).arg(rgb(seen), rgb(wanted))));
            }
        }
    }
}

void Form1Look::optionsInTheirPlaces()
{
    // The first layout puts Option4 at the top, 24 pixels in, and Option1 to Option3 below it, each a
    // pixel further left (350 twips round to 23 pixels) and 40 pixels apart.
    m_program->quiz.StartTest();
    const std::pair<Control, QRect> places[] = {
        {Control::Option4, {24, 24, 793, 25}},
        {Control::Option1, {23, 60, 793, 25}},
        {Control::Option2, {23, 100, 793, 25}},
        {Control::Option3, {23, 140, 793, 25}},
    };
    for (const auto &[option, place] : places)
        QCOMPARE(m_program->widget(option)->geometry(), place);
}

void Form1Look::frameBorderAtTheOptionRows()
{
    // The options run on past the frame's right edge, yet its grooved border stands unbroken beside
    // every one of them: the column of #A0A0A0 and the column of #F0F0F0 from its top to its bottom.
    m_program->quiz.StartTest();
    QWidget *frame = m_program->widget(Control::Frame1);
    const QImage window = grab(&m_program->form);
    const int dark = frame->geometry().right() - 1, light = frame->geometry().right();
    int optionRows = 0;
    for (int y = frame->y() + 10; y < frame->geometry().bottom() - 1; ++y) {
        const QPoint inFrame(frame->width() - 1, y - frame->y());
        for (int n = 1; n <= 4; ++n)
            optionRows += m_program->widget(optionControl(n))->geometry().contains(inFrame);
        for (const auto &[x, wanted] : {std::pair(dark, QRgb(0xA0A0A0)), std::pair(light, QRgb(0xF0F0F0))}) {
            const QRgb seen = window.pixel(x, y) & 0xFFFFFF;
            QVERIFY2(seen == wanted, qPrintable(QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(rgb(seen), rgb(wanted))));
        }
    }
    QCOMPARE(optionRows, 4 * 25); // the rows checked include every row of the four options
}

void Form1Look::photographInASunkenBorder()
{
    // The photograph's box has a sunken border two pixels wide: grey and black along the top and the
    // left, white and near-white along the bottom and the right.
    QWidget *box = m_program->widget(Control::Picture1);
    const QImage window = grab(&m_program->form);
    const QRect r = box->geometry();
    struct Edge
    {
        const char *name;
        QPoint from, step, inward;
        QRgb outer, inner;
    };
    const Edge edges[] = {
        {"top", r.topLeft() + QPoint(2, 0), {1, 0}, {0, 1}, 0x707070, 0x000000},
        {"left", r.topLeft() + QPoint(0, 2), {0, 1}, {1, 0}, 0x707070, 0x000000},
        {"bottom", r.bottomLeft() + QPoint(2, 0), {1, 0}, {0, -1}, 0xFFFFFF, 0xF0F0F0},
        {"right", r.topRight() + QPoint(0, 2), {0, 1}, {-1, 0}, 0xFFFFFF, 0xF0F0F0},
    };
    for (const Edge &edge : edges) {
        const int length = edge.step.x() ? r.width() - 4 : r.height() - 4;
        for (int i = 0; i < length; ++i) {
            const QPoint outer = edge.from + edge.step * i, inner = outer + edge.inward;
            for (const auto &[at, wanted] : {std::pair(outer, edge.outer), std::pair(inner, edge.inner)}) {
                const QRgb seen = window.pixel(at) & 0xFFFFFF;
                QVERIFY2(seen == wanted, qPrintable(QStringLiteral("%1 edge at %2,%3: %4 against %5")
                                                        .arg(edge.name).arg(at.x()).arg(at.y()).arg(rgb(seen), rgb(wanted))));
            }
        }
    }
}

void Form1Look::clickIntoThePhotographKeepsTheFocus()
{
    // A click into the photograph leaves the focus where it was; only Tab brings it there.
    QWidget *start = m_program->widget(Control::Command1);
    QCOMPARE(QApplication::focusWidget(), start);
    clickThroughWindow(m_program->widget(Control::Picture1));
    QCOMPARE(QApplication::focusWidget(), start);
    QVERIFY(start->isVisible()); // and the test has not started
}

void Form1Look::noticeLook_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reference");
    QTest::newRow("choose") << QStringLiteral("Выберите ответ") << QStringLiteral("choose.png");
    QTest::newRow("press check") << QStringLiteral("Нажмите кнопку ПРОВЕРИТЬ") << QStringLiteral("presscheck.png");
    QTest::newRow("show the teacher") << QStringLiteral("Покажите результат учителю") << QStringLiteral("teacher.png");
}

void Form1Look::noticeLook()
{
    // Each notice looks as the committed grab of it: the style's frame and button, the palette's grey,
    // the icon, black text in the program's font, and a size that follows from them. Where text is
    // drawn the comparison allows for another rendering of the same glyphs.
    QFETCH(QString, text);
    QFETCH(QString, reference);
    QImage seen;
    QList<QRect> texts;
    m_program->notices.whileUp = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        seen = grab(box);
        const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        texts << QRect(label->mapTo(box, QPoint(0, 0)), label->size());
        const QAbstractButton *ok = box->button(QMessageBox::Ok);
        texts << QRect(ok->mapTo(box, QPoint(0, 0)), ok->size()).adjusted(4, 4, -4, -4);
    };
    m_program->surface.ShowNotice(text.toStdString(), NoticePurpose::Refusal);
    QCOMPARE(m_program->notices.seen.size(), 1);
    QVERIFY(!seen.isNull());

#ifdef Q_OS_WIN
    // There the notice is drawn with the system's icon and metrics, and a grab made under Wine
    // would not be a Windows machine's.
    QSKIP("the notices' grabs are of the Linux build");
#endif
    // Qt's message box changes its margins between releases: each release has its own grabs.
    const QString release = QStringLiteral("qt%1.%2").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR);
    const QString directory = qEnvironmentVariable("ZNATOKUS_WRITE_NOTICES");
    if (!directory.isEmpty()) {
        QVERIFY(QDir(directory).mkpath(release));
        QVERIFY(seen.save(QDir(directory).filePath(release + QLatin1Char('/') + reference)));
        QSKIP("reference written");
    }
    const QString path = QStringLiteral(ZNATOKUS_NOTICES "/%1/%2").arg(release, reference);
    if (!QFile::exists(path))
        QSKIP(qPrintable(QStringLiteral("no grabs for %1: ZNATOKUS_WRITE_NOTICES=tests/window/notices writes them").arg(release)));
    const QImage wanted = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!wanted.isNull());
    const QString difference = mismatch(seen, wanted, texts);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The text's own colour, which the wide tolerance at glyph edges would let pass: its darkest pixel is black.
    QRgb darkest = 0xFFFFFF;
    for (int y = texts.first().top(); y <= texts.first().bottom(); ++y)
        for (int x = texts.first().left(); x <= texts.first().right(); ++x)
            if (qGray(seen.pixel(x, y)) < qGray(darkest))
                darkest = seen.pixel(x, y) & 0xFFFFFF;
    QVERIFY2(distance(darkest, 0x000000) <= 0x30, qPrintable(rgb(darkest)));
}

QTEST_MAIN(Form1Look)
#include "tst_form1look.moc"
