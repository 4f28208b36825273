/*
 * Lists the picture paths; the scaled list is the full one without Icon.
 */
#include "assets/Pictures.h"

QStringList Pictures::all()
{
    return {Icon, Title, Computer, Side, ToolboxTextBox, ToolboxLabel, ToolboxPictureBox, ToolboxCommandButton};
}

QStringList Pictures::scaled()
{
    return {Title, Computer, Side, ToolboxTextBox, ToolboxLabel, ToolboxPictureBox, ToolboxCommandButton};
}
