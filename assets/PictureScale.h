#pragma once

#include <QString>

// The scales the window's pictures are drawn at, and which file a screen gets. Apart from
// Pictures.h, whose paths every file including it constructs at start.
namespace Pictures {

// Each in files named as Qt names them: side@2x.gif is side.gif drawn at twice the size.
inline constexpr int Scales[] = {1, 2};

// The file of a scaled picture (one of the paths of Pictures.h) drawn at `scale`, one of Scales.
QString atScale(const QString &path, int scale);

// The scale to draw for a screen of the given device pixel ratio: the nearest at or above it,
// or the largest, so that a picture is only ever reduced to fit the screen.
int scaleFor(double devicePixelRatio);

}
