#include "WindowFixture.h"

#include "content/QuestionBank.h"
#include "window/narration/Announcer.h"
#include "window/form/Appearance.h"
#include "window/form/Utf8.h"

#include <QAccessible>
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTest>
#include <QVersionNumber>

#include <memory>

using namespace znatokus;
using namespace znatokus::test;

namespace {

// What the window has told the screen reader to say unasked, in order.
QStringList g_heard;

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Before Qt 6.8 a sentence reaches the screen reader as a notification that shows, named by it:
// the names of the notifications as each showed, in order.
QStringList g_shown;

class NotificationsShown final : public QObject
{
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
            if (iface && iface->role() == QAccessible::Notification)
                g_shown << iface->text(QAccessible::Name);
        }
        return false;
    }
};
#endif

// What has been said since the last call, once the window has finished reacting.
QStringList heard()
{
    QCoreApplication::sendPostedEvents();
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (std::exchange(g_shown, {}) != g_heard)
        return {QStringLiteral("(not a notification shown for each sentence)")};
#endif
    return std::exchange(g_heard, {});
}

QString pictureName(const Program &program, QuestionImage picture)
{
    constexpr Control images[] = {Control::Image4, Control::Image5, Control::Image6, Control::Image7};
    return program.widget(images[static_cast<int>(picture) - 1])->accessibleName();
}

// The question at a position as it must be heard: number, prompt and the picture it shows.
QString questionHeard(const Program &program, int position)
{
    const QuestionEntry *entry = FindQuestion(kindAt(program, position));
    QString heard = QStringLiteral("Вопрос %1 из 10. ").arg(position) + fromUtf8(entry->Prompt);
    if (entry->QuestionPicture != QuestionImage::None)
        heard += QLatin1Char(' ') + pictureName(program, entry->QuestionPicture) + QLatin1Char('.');
    return heard;
}

void choose(Program &program, bool right)
{
    const int kind = kindAt(program, program.quiz.state().QuestionNo);
    program.surface.SetChecked(right ? rightOption(kind) : wrongOption(kind), true);
}

} // namespace

class Form1Reading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeRunHeard();
    void heardWithoutSightOrFocusChanging();
    void noticeCarriesResult_data();
    void noticeCarriesResult();

private:
    std::unique_ptr<Program> m_program;
};

void Form1Reading::initTestCase()
{
    Appearance::apply(*qApp);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    static NotificationsShown shown;
    qApp->installEventFilter(&shown);
#endif
}

void Form1Reading::init()
{
    m_program = std::make_unique<Program>();
    connect(m_program->form.findChild<Announcer *>(), &Announcer::announced, this,
            [](const QString &text) { g_heard << text; });
    QVERIFY(m_program->open());
    heard();
}

void Form1Reading::cleanup()
{
    m_program.reset();
}

void Form1Reading::wholeRunHeard()
{
    // Each new question is heard once with its number, prompt and picture, each accepted answer with
    // the count so far; refusals add nothing, and nothing of an earlier moment comes back.
    Program &program = *m_program;
    Click(program.widget(Control::Command1));
    QCOMPARE(heard(), QStringList{QStringLiteral("Вопрос 1 из 10. Как называется указанный на рисунке объект? "
                                                 "Панель элементов: стрелка указывает на второй ряд справа.")});
    Click(program.widget(Control::Command2)); // nothing chosen: "Выберите ответ"
    Click(program.widget(Control::Command4)); // the check is owed: "Нажмите кнопку ПРОВЕРИТЬ"
    QCOMPARE(program.notices.seen.size(), 2);
    QCOMPARE(heard(), QStringList{});

    const QList<int> wrongAt{2, 5};
    int errors = 0;
    for (int position = 1; position <= 10; ++position) {
        if (position > 1) {
            Click(program.widget(Control::Command4));
            QCOMPARE(heard(), QStringList{questionHeard(program, position)});
        }
        choose(program, !wrongAt.contains(position));
        Click(program.widget(Control::Command2));
        errors += wrongAt.contains(position) ? 1 : 0;
        QCOMPARE(heard(), QStringList{QStringLiteral("Ответ принят. Число ошибок: %1.").arg(errors)});
        Click(program.widget(Control::Command2)); // judged already: ignored, and silent
        QCOMPARE(heard(), QStringList{});
    }
    QCOMPARE(questionHeard(program, 2), QStringLiteral("Вопрос 2 из 10. С помощью какого свойства можно менять заголовок формы?"));
}

void Form1Reading::heardWithoutSightOrFocusChanging()
{
    // Being heard moves no focus and changes no pixel of the window.
    Program &program = *m_program;
    Click(program.widget(Control::Command1));
    QWidget *focus = QApplication::focusWidget();
    const QImage before = program.form.grab().toImage();
    QCOMPARE(heard().size(), 1);
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(program.form.grab().toImage(), before);
    choose(program, true);
    Click(program.widget(Control::Command2));
    const QImage checked = program.form.grab().toImage();
    QCOMPARE(heard().size(), 1);
    QCOMPARE(program.form.grab().toImage(), checked);
}

void Form1Reading::noticeCarriesResult_data()
{
    QTest::addColumn<int>("wrong");     // wrong answers among the ten, -1: stop at the first question
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("described"); // what the notice's OK button adds for a screen reader
    QTest::newRow("choose") << -1 << "Command2" << "Выберите ответ" << "";
    QTest::newRow("press check") << -1 << "Command3" << "Нажмите кнопку ПРОВЕРИТЬ" << "";
    QTest::newRow("result, no errors") << 0 << "Command3" << "Покажите результат учителю" << "Число ошибок: 0";
    QTest::newRow("result, three errors") << 3 << "Command3" << "Покажите результат учителю" << "Число ошибок: 3";
}

void Form1Reading::noticeCarriesResult()
{
    // Only the notice that sends the pupil to the teacher carries the result, read with it.
    QFETCH(int, wrong);
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, described);
    Program &program = *m_program;
    Click(program.widget(Control::Command1));
    for (int position = 1; wrong >= 0 && position <= 10; ++position) {
        choose(program, position > wrong);
        Click(program.widget(Control::Command2));
        if (position < 10)
            Click(program.widget(Control::Command4));
    }
    QString seen = QStringLiteral("(no notice)");
    QString noticeDescribed;
    program.notices.whileUp = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        seen = box->button(QMessageBox::Ok)->accessibleDescription();
        noticeDescribed = box->accessibleDescription();
    };
    Click(program.widget(button == QLatin1String("Command2") ? Control::Command2 : Control::Command3));
    QCOMPARE(seen, described);
    // Orca 48, beside Qt 6.8, reads a notice by its description; Orca 43, beside Qt 6.4, by its text.
    QCOMPARE(noticeDescribed, QLibraryInfo::version() >= QVersionNumber(6, 8) ? text : QString());
}

QTEST_MAIN(Form1Reading)
#include "tst_form1reading.moc"
