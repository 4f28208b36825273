/*
 * Checks the question bank through FindQuestion alone, with no quiz or window. A table of ten rows
 * pins each kind to its prompt, right answer and picture, and a second table feeds in numbers that
 * must find nothing. The last test compares whole caption lists in order, down to a one-letter
 * difference in spelling. The tests share no state, so they can run in any order or singly.
 */
#include "content/QuestionBank.h"

#include <QTest>

using namespace znatokus;

namespace {
// Passes the length because a string_view need not end in a null. Decoding also makes one Cyrillic
// letter one QChar, although it takes two bytes in UTF-8.
QString str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}

class TestQuestionBank : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryKind_data();
    void findsEveryKind();
    void findsNothingOutsideTheBank_data();
    void findsNothingOutsideTheBank();
    void textsAreTheLessonsOwn();
};

// The right answer is given as text, not as an option number, so reordering a row's captions
// without adjusting CorrectOption fails here.
void TestQuestionBank::findsEveryKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("rightAnswer");
    QTest::addColumn<int>("picture");

    const QString nameIt = QStringLiteral("Как называется указанный на рисунке объект?");
    const int none = int(QuestionImage::None);
    QTest::newRow("1") << 1 << nameIt << "TextBox (Текстовое поле)" << int(QuestionImage::Image4);
    QTest::newRow("2") << 2 << "С помощью какого свойства можно менять заголовок формы?" << "Caption" << none;
    QTest::newRow("3") << 3 << nameIt << "Label (Метка)" << int(QuestionImage::Image5);
    QTest::newRow("4") << 4 << nameIt << "PictureBox (Графическое поле)" << int(QuestionImage::Image6);
    QTest::newRow("5") << 5 << nameIt << "CommandButton (Командная кнопка)" << int(QuestionImage::Image7);
    QTest::newRow("6") << 6 << "Что можно изменить в выбранном объекте?" << "Значения свойств" << none;
    // "Fond" must match the bank letter for letter; changing it only here fails this row.
    QTest::newRow("7") << 7 << "Какое свойство объекта позволяет изменять шрифт, стиль начертания шрифта?" << "Fond"
                       << none;
    QTest::newRow("8") << 8 << "Вводить информацию можно в:" << "TextBox (Техстовое поле)" << none;
    QTest::newRow("9") << 9 << "Информация какого типа находится в текстовом поле?" << "Строковая" << none;
    QTest::newRow("10") << 10
                        << "Какое свойство метки или текстового поля позволяет выравнивать информацию (слева, справа, "
                           "по центру)?"
                        << "Alignment" << none;
}

// Each kind finds its own row, with its prompt, picture and the right answer on its CorrectOption.
void TestQuestionBank::findsEveryKind()
{
    QFETCH(int, kind);
    QFETCH(QString, prompt);
    QFETCH(QString, rightAnswer);
    QFETCH(int, picture);

    const QuestionEntry *entry = FindQuestion(kind);
    // A failed QVERIFY leaves the test function, so a null entry is never dereferenced below.
    QVERIFY(entry);
    QCOMPARE(entry->QuestionKind, kind);
    QCOMPARE(str(entry->Prompt), prompt);
    // CorrectOption counts from 1 and the array from 0: option 3 reads index 2. A 0 would wrap to
    // a huge index, hence the range check first.
    QVERIFY(entry->CorrectOption >= 1 && entry->CorrectOption <= 4);
    QCOMPARE(str(entry->OptionCaptions[std::size_t(entry->CorrectOption - 1)]), rightAnswer);
    QCOMPARE(int(entry->QuestionPicture), picture);
    for (std::string_view caption : entry->OptionCaptions)
        QVERIFY(!caption.empty());
}

void TestQuestionBank::findsNothingOutsideTheBank_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("0, an unfilled slot") << 0;
    QTest::newRow("11") << 11;
    QTest::newRow("-1") << -1;
    // The extremes catch a lookup that computes kind - 1 before checking the range, which would
    // overflow here.
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max();
}

// Values outside 1..10 find no row, so a caller can never read past the bank.
void TestQuestionBank::findsNothingOutsideTheBank()
{
    QFETCH(int, kind);
    QCOMPARE(FindQuestion(kind), nullptr);
}

// The captions keep the lesson's own spellings and the shared caption sets.
void TestQuestionBank::textsAreTheLessonsOwn()
{
    const QStringList tools = {"TextBox (Текстовое поле)", "Label (Метка)", "CommandButton (Командная кнопка)",
                               "PictureBox (Графическое поле)"};
    const QStringList properties = {"Caption", "Alignment", "Fond", "BackColor"};
    // Dereferences the lookup unchecked, so call it only with kinds 1 to 10.
    auto captions = [](int kind) {
        QStringList list;
        for (std::string_view c : FindQuestion(kind)->OptionCaptions)
            list << str(c);
        return list;
    };
    for (int kind : {1, 3, 4, 5})
        QCOMPARE(captions(kind), tools);
    QCOMPARE(captions(7), properties);
    QCOMPARE(captions(10), properties);
    QCOMPARE(captions(2), QStringList({"Name", "Caption", "Fond", "Alignment"}));
    QCOMPARE(captions(6), QStringList({"Набор свойств", "Набор методов", "Значения свойств", "Ничего нельзя изменить"}));
    QCOMPARE(captions(9), QStringList({"Строковая", "Числовая", "Логическая", "Любая"}));
    // Only the last three captions are shared; the first differs and is compared letter by letter
    // below.
    QCOMPARE(captions(8).mid(1), tools.mid(1));

    // Kind 8 spells its text box with a Cyrillic х where the tool questions have к.
    const QString box8 = captions(8).first();
    const QString box1 = tools.first();
    // Equal lengths keep box8[i] in range in the loop, which is bounded by box1.
    QCOMPARE(box8.size(), box1.size());
    int differences = 0;
    for (qsizetype i = 0; i < box1.size(); ++i) {
        if (box8[i] != box1[i]) {
            ++differences;
            QCOMPARE(box1[i], QChar(0x043A));
            QCOMPARE(box8[i], QChar(0x0445));
        }
    }
    // The one difference is at index 11, after "TextBox (Те". Without this count, two identical
    // captions would pass, since the loop would compare nothing.
    QCOMPARE(differences, 1);
}

QTEST_GUILESS_MAIN(TestQuestionBank)
#include "tst_questionbank.moc"
