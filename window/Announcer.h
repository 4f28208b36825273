#pragma once

#include <QString>
#include <QWidget>

namespace znatokus {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Empty and never painted; a screen reader knows it as a notification by its class.
class SpokenNotification final : public QWidget
{
    Q_OBJECT

public:
    explicit SpokenNotification(QWidget *parent);
};
#endif

// Says a sentence through the screen reader while the focus stays where it is and nothing on the
// window changes. Qt 6.8 has an announcement event for this; before it, a notification that
// comes into being is what a screen reader reads unasked, so an empty child of the window that
// is never painted shows itself as one.
class Announcer final : public QObject
{
    Q_OBJECT

public:
    explicit Announcer(QWidget &window);

    void Announce(const QString &text);

signals:
    // Each sentence as it goes to the screen reader.
    void Announced(const QString &text);

private:
    QWidget &m_window;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    SpokenNotification *m_notification;
#endif
};

// Whether the screen reader beside this Qt reads a notice by its description. Orca 48, which
// Debian 13 has with Qt 6.8, does, and reads a notice's own text only from three words up, so
// "Выберите ответ" would go unsaid; Orca 43, with Qt 6.4, reads the text and would say a
// description once more. The Qt the program runs on tells, wherever it was built.
bool NoticesReadByDescription();

} // namespace znatokus
