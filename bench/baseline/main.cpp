// The least Qt Widgets program that shows what the quiz first shows in outline:
// a window of the quiz's client size and place, its background and one label.
// Start-up time and memory of the quiz are measured against this.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xC0));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QLabel label(QStringLiteral("Кленоярская школа, 2007-2008 уч. год"), &window);
    label.move(16, 16);
    window.setGeometry(111, 109, 735, 421);
    window.show();
    return QApplication::exec();
}
