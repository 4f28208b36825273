#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace znatokus {

// Says a sentence through the screen reader while the focus stays where it is and nothing on the
// window changes. Qt 6.8 has an announcement event for this; before it, a notification that
// comes into being is what a screen reader reads unasked, so an empty child of the window that
// is never painted shows itself as one.
class Announcer
{
public:
    explicit Announcer(QWidget &window);

    void Announce(const QString &text);

private:
    QWidget &m_window;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QWidget *m_notification;
#endif
};

} // namespace znatokus
