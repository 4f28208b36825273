/*
 * Speaks a sentence through the screen reader in a way picked at compile time by Qt version.
 * Before 6.8, a hidden child widget, exposed as a notification by an accessibility factory, is
 * renamed and shown again for each sentence; from 6.8, an announcement event is sent on the
 * window. Either way Announced follows.
 */
#include "window/Announcer.h"

#include <QAccessible>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleWidget>
#endif

namespace znatokus {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)

namespace {

QAccessibleInterface *NotificationFactory(const QString &className, QObject *object)
{
    // The class name must match first, since the cast to QWidget is unchecked.
    if (className == QLatin1String(SpokenNotification::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

SpokenNotification::SpokenNotification(QWidget *parent)
    : QWidget(parent)
{
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

Announcer::Announcer(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    // A static initialiser runs once per process, however many announcers are made.
    static const bool installed = [] {
        QAccessible::installFactory(NotificationFactory);
        return true;
    }();
    Q_UNUSED(installed);
    m_notification = new SpokenNotification(&window);
}

void Announcer::Announce(const QString &text)
{
    // The screen reader reads a notification as it shows; hidden again first, the next one is new.
    m_notification->hide();
    // Named while still hidden, so the sentence is in place when the notification shows.
    m_notification->setAccessibleName(text);
    m_notification->show();
    emit Announced(text);
}

#else

Announcer::Announcer(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
}

void Announcer::Announce(const QString &text)
{
    // Polite: what the screen reader is saying about the focus is finished first.
    QAccessibleAnnouncementEvent event(&m_window, text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
    emit Announced(text);
}

#endif

bool NoticesReadByDescription()
{
    // Asks the Qt loaded at run time, not the one compiled against: 6.7.3 gives false, 6.8.0 true.
    return QLibraryInfo::version() >= QVersionNumber(6, 8);
}

} // namespace znatokus
