#include "quiz/ClockRandomSource.h"
#include "quiz/Quiz.h"
#include "window/WidgetSurface.h"
#include "window/desktop/Platform.h"
#include "window/form/Appearance.h"
#include "window/form/Form1.h"
#include "window/start/Buses.h"
#include "window/start/SingleInstance.h"
#include "window/start/StartupGuard.h"

#include <QApplication>

#include <memory>

int main(int, char **)
{
    // The arguments go unused, but Qt's WinMain on Windows calls main with them.
    // The program takes no command line: Qt sees a bare program name and so
    // parses none of its own options.
    char name[] = "znatokus";
    char *arguments[] = {name, nullptr};
    int count = 1;
    // The look is the program's own (style, palette, fonts): no desktop theme is
    // consulted, which also spares loading a theme plugin at start.
    QGuiApplication::setDesktopSettingsAware(false);
    znatokus::Appearance::useOwnFontConfiguration();
    // From the first look at the display to the application made: one line, not a core dump,
    // where there is nothing to show on.
    auto guard = std::make_unique<znatokus::StartupGuard>();
    znatokus::choosePlatform();
    // A second start (a double click on the menu entry) brings the running quiz forward.
    if (!znatokus::claimTheQuiz())
        return 0;
    znatokus::prepareBuses();
    // Pairs the window with its menu entry where the desktop asks the program (Wayland's app id,
    // KDE's window property); on X11 the menu entry's StartupWMClass names our WM_CLASS.
    // The id is the build's (ZNATOKUS_APP_ID in CMakeLists.txt), which names the menu entry too.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZNATOKUS_APP_ID));
    auto runtime = std::make_unique<znatokus::RuntimeFolderWhileStarting>();
    QApplication application(count, arguments);
    runtime.reset();
    guard.reset();
    znatokus::Appearance::apply(application);

    znatokus::Form1 form;
    znatokus::WidgetSurface surface(form);
    znatokus::ClockRandomSource random;
    znatokus::Quiz quiz(surface, random);
    form.connectTo(quiz);
    znatokus::comeForwardWhenAsked(form);
    form.open();
    return QApplication::exec();
}
