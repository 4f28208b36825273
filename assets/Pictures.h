#pragma once

#include <QString>
#include <QStringList>

// Resource paths of the pictures the program carries (drawn by assets/generate.py).
namespace Pictures {

inline const QString Icon = QStringLiteral(":/pictures/icon.ico");
inline const QString Title = QStringLiteral(":/pictures/title.jpg");
inline const QString Computer = QStringLiteral(":/pictures/computer.gif");
inline const QString Side = QStringLiteral(":/pictures/side.gif");
inline const QString ToolboxTextBox = QStringLiteral(":/pictures/toolbox-textbox.gif");
inline const QString ToolboxLabel = QStringLiteral(":/pictures/toolbox-label.gif");
inline const QString ToolboxPictureBox = QStringLiteral(":/pictures/toolbox-picturebox.gif");
inline const QString ToolboxCommandButton = QStringLiteral(":/pictures/toolbox-commandbutton.gif");

// Every picture above, in that order.
QStringList All();

// The pictures of the window's controls, which are drawn at each scale of Scales too, in files
// named as Qt names them: side@2x.gif is side.gif drawn at twice the size.
QStringList Scaled();
inline constexpr int Scales[] = {1, 2};

// The file of a scaled picture (one of the paths above) drawn at `scale`, one of Scales.
QString AtScale(const QString &path, int scale);

// The scale to draw for a screen of the given device pixel ratio: the nearest at or above it,
// or the largest, so that a picture is only ever reduced to fit the screen.
int ScaleFor(double devicePixelRatio);

}
