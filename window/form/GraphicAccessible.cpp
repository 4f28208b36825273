/*
 * Registers, once per process, a factory that Qt asks by class name, giving two widget classes the
 * accessible role of a graphic.
 */
#include "window/form/GraphicAccessible.h"

#include "window/form/ImageControl.h"
#include "window/form/PictureBox.h"

#include <QAccessibleWidget>

namespace znatokus {

namespace {

QAccessibleInterface *graphicFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(ImageControl::staticMetaObject.className())
        || className == QLatin1String(PictureBox::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    // Null lets Qt go on to other factories, then the superclass's name.
    return nullptr;
}

} // namespace

void installGraphicAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    QAccessible::installFactory(graphicFactory);
    installed = true;
}

} // namespace znatokus
