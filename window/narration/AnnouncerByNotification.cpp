#include "window/narration/Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

// Before Qt 6.8, which has no announcement event: a notification that comes into being is what a
// screen reader reads unasked, so an empty child of the window that is never painted shows itself
// as one, named by the sentence.

namespace znatokus {

// A screen reader knows it as a notification by its class.
class SpokenNotification final : public QWidget
{
    Q_OBJECT

public:
    explicit SpokenNotification(QWidget *parent)
        : QWidget(parent)
    {
        setGeometry(0, 0, 0, 0);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
};

namespace {

QAccessibleInterface *notificationFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(SpokenNotification::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    static const bool installed = [] {
        QAccessible::installFactory(notificationFactory);
        return true;
    }();
    Q_UNUSED(installed);
    new SpokenNotification(&window);
}

void Announcer::announce(const QString &text)
{
    auto *notification = m_window.findChild<SpokenNotification *>(QString(), Qt::FindDirectChildrenOnly);
    // The screen reader reads a notification as it shows; hidden again first, the next one is new.
    notification->hide();
    notification->setAccessibleName(text);
    notification->show();
    emit announced(text);
}

} // namespace znatokus

#include "AnnouncerByNotification.moc"
