#include "window/narration/Narration.h"

#include "window/form/Form1.h"
#include "window/form/Utf8.h"
#include "window/narration/Announcer.h"

#include <QLabel>
#include <QLibraryInfo>
#include <QStringList>
#include <QVersionNumber>

#include <utility>

namespace znatokus {

namespace {

// Sentences joined as a screen reader should read them, each ending in its own punctuation.
QString joinedSentences(const QStringList &sentences)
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

void Narration::questionShown()
{
    m_questionShown = true;
    speakWhenDone();
}

void Narration::answerAccepted()
{
    m_answerAccepted = true;
    speakWhenDone();
}

void Narration::speakWhenDone()
{
    // The action is still running: what it shows is complete only once it returns to the event loop.
    if (!std::exchange(m_speechPosted, true))
        QMetaObject::invokeMethod(this, &Narration::speak, Qt::QueuedConnection);
}

NoticeReading Narration::notice(std::string_view text, NoticePurpose purpose) const
{
    NoticeReading reading;
    if (noticesReadByDescription())
        reading.description = fromUtf8(text);
    // A screen reader reads the focused OK button's description with the notice.
    if (purpose == NoticePurpose::Result)
        reading.buttonDescription = errorCountSentence();
    return reading;
}

void Narration::speak()
{
    m_speechPosted = false;
    QStringList sentences;
    if (std::exchange(m_questionShown, false)) {
        // "Вопрос 3 из 10": the prompt's own name, the number and the "из 10" beside it.
        sentences << m_form.widget(Control::Label1)->accessibleDescription() + QLatin1Char(' ') + labelText(Control::Label6)
                         + QLatin1Char(' ') + labelText(Control::Label8)
                  << labelText(Control::Label1);
        for (Control image : {Control::Image4, Control::Image5, Control::Image6, Control::Image7})
            if (!m_form.widget(image)->isHidden())
                sentences << m_form.widget(image)->accessibleName();
    }
    if (std::exchange(m_answerAccepted, false))
        sentences << labelText(Control::Label7) << errorCountSentence();
    if (!sentences.isEmpty())
        m_announcer->announce(joinedSentences(sentences));
}

QString Narration::labelText(Control label) const
{
    return m_form.label(label)->text();
}

QString Narration::errorCountSentence() const
{
    return m_form.widget(Control::Label4)->accessibleDescription() + QStringLiteral(": ") + labelText(Control::Label4);
}

bool noticesReadByDescription()
{
    return QLibraryInfo::version() >= QVersionNumber(6, 8);
}

} // namespace znatokus
