#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace znatokus {

// Says a sentence through the screen reader while the focus stays where it is and nothing on the
// window changes. How depends on the Qt the program is built with, each way in a file of its own:
// AnnouncerByEvent.cpp from Qt 6.8, AnnouncerByNotification.cpp before it.
class Announcer final : public QObject
{
    Q_OBJECT

public:
    explicit Announcer(QWidget &window);

    void announce(const QString &text);

signals:
    // Each sentence as it goes to the screen reader.
    void announced(const QString &text);

private:
    QWidget &m_window;
};

} // namespace znatokus
