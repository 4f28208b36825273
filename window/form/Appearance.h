#pragma once

#include <QFont>

class QApplication;

namespace znatokus {

// The look that must not depend on the desktop: style, palette and the built-in font.
namespace Appearance {

// Before the application object: the font configuration is the program's own, so no
// installed font or font setting is read and every machine renders text the same.
// apply() does it too if it has not been done (for a test's QApplication).
void useOwnFontConfiguration();

// Fusion, a fixed palette and Liberation Sans from the program's resources.
void apply(QApplication &app);

// Pixel sizes, so that text keeps its size whatever DPI the screen reports.
QFont font(int pixelSize, bool bold);

} // namespace Appearance

} // namespace znatokus
