#include "window/Narration.h"

#include "content/Texts.h"
#include "window/Announcer.h"

#include <QLabel>
#include <QLibraryInfo>
#include <QStringList>
#include <QVersionNumber>

#include <utility>

namespace znatokus {

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Sentences joined as a screen reader should read them, each ending in its own punctuation.
QString Sentences(const QStringList &sentences)
{
    QString joined;
    for (const QString &sentence : sentences) {
        if (sentence.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += sentence;
        if (!QStringLiteral(".?!:").contains(sentence.back()))
            joined += QLatin1Char('.');
    }
    return joined;
}

} // namespace

Narration::Narration(Form1 &form)
    : m_form(form)
    , m_announcer(new Announcer(form))
{
}

void Narration::QuestionShown()
{
    m_questionShown = true;
    SpeakWhenDone();
}

void Narration::AnswerAccepted()
{
    m_answerAccepted = true;
    SpeakWhenDone();
}

void Narration::SpeakWhenDone()
{
    // The action is still running: what it shows is complete only once it returns to the event loop.
    if (!std::exchange(m_speechPosted, true))
        QMetaObject::invokeMethod(this, &Narration::Speak, Qt::QueuedConnection);
}

NoticeReading Narration::Notice(std::string_view text) const
{
    NoticeReading reading;
    if (NoticesReadByDescription())
        reading.description = FromUtf8(text);
    // The notice that ends the run carries its result: a screen reader reads the focused OK
    // button's description with the notice.
    if (text == Texts::ShowTeacher)
        reading.buttonDescription = ErrorCountSentence();
    return reading;
}

void Narration::Speak()
{
    m_speechPosted = false;
    QStringList sentences;
    if (std::exchange(m_questionShown, false)) {
        // "Вопрос 3 из 10": the prompt's own name, the number and the "из 10" beside it.
        sentences << m_form.Widget(Control::Label1)->accessibleDescription() + QLatin1Char(' ') + Text(Control::Label6)
                         + QLatin1Char(' ') + Text(Control::Label8)
                  << Text(Control::Label1);
        for (Control image : {Control::Image4, Control::Image5, Control::Image6, Control::Image7})
            if (!m_form.Widget(image)->isHidden())
                sentences << m_form.Widget(image)->accessibleName();
    }
    if (std::exchange(m_answerAccepted, false))
        sentences << Text(Control::Label7) << ErrorCountSentence();
    if (!sentences.isEmpty())
        m_announcer->Announce(Sentences(sentences));
}

QString Narration::Text(Control label) const
{
    return m_form.Label(label)->text();
}

QString Narration::ErrorCountSentence() const
{
    return m_form.Widget(Control::Label4)->accessibleDescription() + QStringLiteral(": ") + Text(Control::Label4);
}

bool NoticesReadByDescription()
{
    return QLibraryInfo::version() >= QVersionNumber(6, 8);
}

} // namespace znatokus
