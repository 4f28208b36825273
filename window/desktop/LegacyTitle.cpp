#include "window/desktop/LegacyTitle.h"

#include <QString>

#include <algorithm>

namespace znatokus {

namespace {

// ISO 8859-5 holds the Russian alphabet and a little more in its upper half.
char iso8859Cyrillic(char16_t c)
{
    if (c >= 0x0401 && c <= 0x045F && c != 0x040D && c != 0x0450 && c != 0x045D)
        return static_cast<char>(c - 0x0360);
    if (c == 0x2116) // numero sign
        return static_cast<char>(0xF0);
    return 0;
}

} // namespace

LegacyText legacyTitle(const QString &title)
{
    const bool latin1 = std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1)
        return {false, title.toLatin1()};
    // Compound text starts with ASCII on the left and Latin-1's upper half on the
    // right; an escape sequence switches the right half to another set.
    enum class Right { Latin1, Cyrillic } right = Right::Latin1;
    QByteArray bytes;
    for (QChar qc : title) {
        const char16_t c = qc.unicode();
        if ((c >= 0x20 && c < 0x7F) || c == u'\t' || c == u'\n') {
            bytes += static_cast<char>(c);
        } else if (c >= 0xA0 && c <= 0xFF) {
            if (right != Right::Latin1)
                bytes += "\x1b-A";
            right = Right::Latin1;
            bytes += static_cast<char>(c);
        } else if (const char cyrillic = iso8859Cyrillic(c)) {
            if (right != Right::Cyrillic)
                bytes += "\x1b-L";
            right = Right::Cyrillic;
            bytes += cyrillic;
        } else {
            bytes += '?';
        }
    }
    return {true, bytes};
}

} // namespace znatokus
