#include "quiz/ClockRandomSource.h"
#include "quiz/Quiz.h"
#include "window/Appearance.h"
#include "window/Form1.h"
#include "window/Platform.h"
#include "window/WidgetSurface.h"

#include <QApplication>

int main()
{
    // The program takes no command line: Qt sees a bare program name and so
    // parses none of its own options.
    char name[] = "znatokus";
    char *arguments[] = {name, nullptr};
    int count = 1;
    // The look is the program's own (style, palette, fonts): no desktop theme is
    // consulted, which also spares loading a theme plugin at start.
    QGuiApplication::setDesktopSettingsAware(false);
    znatokus::Appearance::UseOwnFontConfiguration();
    znatokus::ChoosePlatform();
    QApplication application(count, arguments);
    znatokus::Appearance::Apply(application);

    znatokus::Form1 form;
    znatokus::WidgetSurface surface(form);
    znatokus::ClockRandomSource random;
    znatokus::Quiz quiz(surface, random);
    form.Connect(quiz);
    form.Open();
    return QApplication::exec();
}
