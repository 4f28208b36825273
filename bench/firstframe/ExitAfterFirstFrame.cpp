// Linked into bench-only copies of the quiz and of the baseline: the program ends as
// soon as its first frame has reached the X server, so that a run under callgrind
// counts the instructions from exec to the first frame and nothing after.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

namespace {

class FirstFrame final : public QObject
{
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // A window's widgets are painted and flushed in one go; the queued call runs once
        // the flush that follows the paint is done.
        if (!m_seen && event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget *>(object)->isWindow()) {
            m_seen = true;
            QMetaObject::invokeMethod(this, &FirstFrame::end, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void end()
    {
        // A round trip: the server holds the pixels before the process goes.
        QGuiApplication::sync();
        std::_Exit(0);
    }

    bool m_seen = false;
};

void install()
{
    QCoreApplication::instance()->installEventFilter(new FirstFrame);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
