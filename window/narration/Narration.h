#pragma once

#include "quiz/ControlSurface.h"
#include "window/form/NoticeReading.h"

#include <QObject>
#include <QString>

#include <string_view>

namespace znatokus {

class Announcer;
class Form1;

// What a screen reader hears unasked while the quiz runs. The quiz tells it the moments as they
// happen; it speaks once the action has ended, so that it says once what the window then shows.
class Narration final : public QObject
{
    Q_OBJECT

public:
    explicit Narration(Form1 &form);

    // A question is on screen: heard with its number, its prompt and the picture it shows.
    void questionShown();
    // An answer has been accepted: heard with the error count so far.
    void answerAccepted();
    // How a notice the quiz shows is read besides its text.
    NoticeReading notice(std::string_view text, NoticePurpose purpose) const;

private:
    void speakWhenDone();
    void speak();
    QString labelText(Control label) const;
    QString errorCountSentence() const;

    Form1 &m_form;
    Announcer *m_announcer;
    bool m_questionShown = false;
    bool m_answerAccepted = false;
    bool m_speechPosted = false;
};

// Whether the screen reader beside this Qt reads a notice by its description. Orca 48, which
// Debian 13 has with Qt 6.8, does, and reads a notice's own text only from three words up, so
// "Выберите ответ" would go unsaid; Orca 43, with Qt 6.4, reads the text and would say a
// description once more. The Qt the program runs on tells, wherever it was built.
bool noticesReadByDescription();

} // namespace znatokus
