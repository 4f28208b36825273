/*
 * Checks the question bank against a second, hand-written copy of its ten rows, so a change to a
 * prompt, caption, answer or picture in the bank must be made here too. Qt Test runs each _data
 * slot first and then calls the slot of the same name once per row. The other two tests cover
 * lookups outside the bank and a one-letter spelling difference that is hard to see in the table.
 */
#include "content/QuestionBank.h"

#include <QTest>

using namespace znatokus;

namespace {
// The length is passed along because a string_view need not end in a zero byte.
QString str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}

class TestQuestionBank : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreTheLessonsOwn_data();
    void rowsAreTheLessonsOwn();
    void findsNothingOutsideTheBank_data();
    void findsNothingOutsideTheBank();
    void kindEightSpellsItsOwnTextBox();
};

void TestQuestionBank::rowsAreTheLessonsOwn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("right"); // the option that answers it, 1..4
    QTest::addColumn<int>("picture");

    const QString nameIt = QStringLiteral("Как называется указанный на рисунке объект?");
    // Order matters: option n shows the caption at index n - 1. CommandButton stands before
    // PictureBox, so kind 4, the picture box, is answered by 4 and kind 5, the command button, by
    // 3.
    const QStringList tools = {"TextBox (Текстовое поле)", "Label (Метка)", "CommandButton (Командная кнопка)",
                               "PictureBox (Графическое поле)"};
    const QStringList properties = {"Caption", "Alignment", "Fond", "BackColor"};
    // Pictures travel through the table as int, which Qt Test can already store and print without
    // registering the enum.
    const int none = int(QuestionImage::None);
    QTest::newRow("1") << 1 << nameIt << tools << 1 << int(QuestionImage::Image4);
    QTest::newRow("2") << 2 << "С помощью какого свойства можно менять заголовок формы?"
                       << QStringList{"Name", "Caption", "Fond", "Alignment"} << 2 << none;
    QTest::newRow("3") << 3 << nameIt << tools << 2 << int(QuestionImage::Image5);
    QTest::newRow("4") << 4 << nameIt << tools << 4 << int(QuestionImage::Image6);
    QTest::newRow("5") << 5 << nameIt << tools << 3 << int(QuestionImage::Image7);
    QTest::newRow("6") << 6 << "Что можно изменить в выбранном объекте?"
                       << QStringList{"Набор свойств", "Набор методов", "Значения свойств", "Ничего нельзя изменить"} << 3
                       << none;
    QTest::newRow("7") << 7 << "Какое свойство объекта позволяет изменять шрифт, стиль начертания шрифта?" << properties
                       << 3 << none;
    // Only the first caption differs from the tool questions: mid(1) drops the shared "TextBox"
    // entry and keeps the other three. The + binds tighter than <<, so the joined list goes in as
    // one column.
    QTest::newRow("8") << 8 << "Вводить информацию можно в:"
                       << QStringList{"TextBox (Техстовое поле)"} + tools.mid(1) << 1 << none;
    QTest::newRow("9") << 9 << "Информация какого типа находится в текстовом поле?"
                       << QStringList{"Строковая", "Числовая", "Логическая", "Любая"} << 1 << none;
    QTest::newRow("10") << 10
                        << "Какое свойство метки или текстового поля позволяет выравнивать информацию (слева, справа, "
                           "по центру)?"
                        << properties << 2 << none;
}

// Each kind finds its own row, with the lesson's prompt, picture, captions in order and right answer.
void TestQuestionBank::rowsAreTheLessonsOwn()
{
    QFETCH(int, kind);
    QFETCH(QString, prompt);
    QFETCH(QStringList, captions);
    QFETCH(int, right);
    QFETCH(int, picture);

    const QuestionEntry *entry = FindQuestion(kind);
    // A failed QVERIFY returns from the test, so the lines below never read through a null
    // pointer.
    QVERIFY(entry);
    QCOMPARE(entry->QuestionKind, kind);
    QCOMPARE(str(entry->Prompt), prompt);
    QStringList seen;
    for (std::string_view caption : entry->OptionCaptions)
        seen << str(caption);
    // Comparing whole lists catches a missing or extra caption as well as a wrong or misplaced
    // one.
    QCOMPARE(seen, captions);
    QCOMPARE(entry->CorrectOption, right);
    QCOMPARE(int(entry->QuestionPicture), picture);
}

void TestQuestionBank::findsNothingOutsideTheBank_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("0, an unfilled slot") << 0;
    QTest::newRow("11") << 11;
    QTest::newRow("-1") << -1;
    // The extremes of int also catch a lookup that does arithmetic on the kind before checking its
    // range: INT_MIN - 1 would overflow.
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max();
}

// Values outside 1..10 find no row, so a caller can never read past the bank.
void TestQuestionBank::findsNothingOutsideTheBank()
{
    QFETCH(int, kind);
    QCOMPARE(FindQuestion(kind), nullptr);
}

// Kind 8 spells its text box with a Cyrillic х where the tool questions have к: the one letter apart
// is told by its code, which no reading of the table above can.
void TestQuestionBank::kindEightSpellsItsOwnTextBox()
{
    const QString box8 = str(FindQuestion(8)->OptionCaptions[0]);
    const QString box1 = str(FindQuestion(1)->OptionCaptions[0]);
    // Equal lengths must be settled first, since the loop indexes both strings by the size of one.
    QCOMPARE(box8.size(), box1.size());
    int differences = 0;
    for (qsizetype i = 0; i < box1.size(); ++i) {
        if (box8[i] != box1[i]) {
            ++differences;
            // U+043A is к and U+0445 is х. In "TextBox (Текстовое поле)" the letter sits at index
            // 11.
            QCOMPARE(box1[i], QChar(0x043A));
            QCOMPARE(box8[i], QChar(0x0445));
        }
    }
    // Without this count two identical captions would pass, because the checks inside the loop
    // would never run.
    QCOMPARE(differences, 1);
}

QTEST_GUILESS_MAIN(TestQuestionBank)
#include "tst_questionbank.moc"
