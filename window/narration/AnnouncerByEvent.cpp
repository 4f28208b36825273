#include "window/narration/Announcer.h"

#include <QAccessible>
#include <QWidget>

// Qt 6.8 and later: an announcement event, which the screen reader says as it comes.

namespace znatokus {

Announcer::Announcer(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
}

void Announcer::announce(const QString &text)
{
    // Polite: what the screen reader is saying about the focus is finished first.
    QAccessibleAnnouncementEvent event(&m_window, text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
    emit announced(text);
}

} // namespace znatokus
