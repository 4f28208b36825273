#pragma once

#include <QByteArray>

class QString;

namespace znatokus {

// X's legacy WM_NAME for a title, in a form that reads right in any locale: Latin-1
// typed STRING when every character is Latin-1, else COMPOUND_TEXT with Cyrillic in
// ISO 8859-5 ('?' for any other).
struct LegacyText
{
    bool compound;
    QByteArray bytes;
};
LegacyText legacyTitle(const QString &title);

} // namespace znatokus
