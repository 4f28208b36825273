#pragma once

#include "assets/PictureScale.h"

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
QStringList all();

// The pictures of the window's controls, which are drawn at each scale of Scales too (PictureScale.h).
QStringList scaled();

}
