#include "window/form/Appearance.h"

#include "window/desktop/Native.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>
#include <QStringList>

namespace znatokus::Appearance {

namespace {

QString &family()
{
    static QString family = QStringLiteral("Liberation Sans");
    return family;
}

enum class FontSetUp { NotYet, Own, System };

FontSetUp &fontConfiguration()
{
    static FontSetUp state = FontSetUp::NotYet;
    return state;
}

// The faces stay where the resource keeps them: no copy is made, here or by each font engine.
QByteArray resourceBytes(const QString &path)
{
    const QResource resource(path);
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
}

void registerFonts()
{
    // Where the system's fonts are in play, those read after ours replace ours where the
    // family is the same (Liberation Sans often is installed): read the system's first.
    if (fontConfiguration() != FontSetUp::Own)
        QFontDatabase::families();
    for (const char *face : {":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFontFromData(resourceBytes(QString::fromLatin1(face)));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family() = families.first();
    }
}

} // namespace

void useOwnFontConfiguration()
{
    if (fontConfiguration() != FontSetUp::NotYet)
        return;
    fontConfiguration() = native::useOwnFontConfiguration() ? FontSetUp::Own : FontSetUp::System;
}

void apply(QApplication &app)
{
    useOwnFontConfiguration();
    static bool registered = false;
    if (!registered) {
        registerFonts();
        registered = true;
    }
    QApplication::setStyle(QStringLiteral("Fusion"));

    // Every role spelled out: a desktop theme must not tint the notices or the controls.
    QPalette palette(QColor(0xE1, 0xE1, 0xE1), QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xFF));
    palette.setColor(QPalette::LinkVisited, QColor(0x80, 0x00, 0x80));
    palette.setColor(QPalette::BrightText, Qt::white);
    QApplication::setPalette(palette);

    QApplication::setFont(font(13, false));
    app.setQuitOnLastWindowClosed(true);
}

QFont font(int pixelSize, bool bold)
{
    QFont font(family());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace znatokus::Appearance
