#include "window/desktop/Native.h"

#include <fontconfig/fontconfig.h>

namespace znatokus::native {

namespace {

// No font directory, so fontconfig finds only the faces the program registers; the
// rendering settings a desktop or a distribution would choose are fixed here, as the
// system's defaults of Debian set them (grey antialiasing, slight hinting).
constexpr char OwnFontConfiguration[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>
)";

} // namespace

bool useOwnFontConfiguration()
{
    FcConfig *config = FcConfigCreate();
    const bool own = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(OwnFontConfiguration), FcTrue)
                     && FcConfigSetCurrent(config);
    // The current configuration holds a reference of its own.
    FcConfigDestroy(config);
    return own;
}

} // namespace znatokus::native
