/*
 * Lists the carried pictures; the two lists differ only in Icon, which Scaled() leaves out.
 */
#include "assets/Pictures.h"

QStringList Pictures::All()
{
    return {Icon, Title, Computer, Side, ToolboxTextBox, ToolboxLabel, ToolboxPictureBox, ToolboxCommandButton};
}

QStringList Pictures::Scaled()
{
    return {Title, Computer, Side, ToolboxTextBox, ToolboxLabel, ToolboxPictureBox, ToolboxCommandButton};
}
