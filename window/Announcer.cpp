#include "window/Announcer.h"

#include <QAccessible>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleWidget>
#endif

namespace znatokus {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)

namespace {

constexpr char NotificationName[] = "Announcement";

QAccessibleInterface *NotificationFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String(NotificationName))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget &window)
    : m_window(window)
    , m_notification(new QWidget(&window))
{
    static const bool installed = [] {
        QAccessible::installFactory(NotificationFactory);
        return true;
    }();
    Q_UNUSED(installed);
    m_notification->setObjectName(QLatin1String(NotificationName));
    m_notification->setGeometry(0, 0, 0, 0);
    m_notification->setFocusPolicy(Qt::NoFocus);
    m_notification->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notification->hide();
}

void Announcer::Announce(const QString &text)
{
    // The screen reader reads a notification as it shows; hidden again first, the next one is new.
    m_notification->hide();
    m_notification->setAccessibleName(text);
    m_notification->show();
}

#else

Announcer::Announcer(QWidget &window)
    : m_window(window)
{
}

void Announcer::Announce(const QString &text)
{
    // Polite: what the screen reader is saying about the focus is finished first.
    QAccessibleAnnouncementEvent event(&m_window, text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
}

#endif

} // namespace znatokus
