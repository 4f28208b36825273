#pragma once

namespace znatokus {

// Images and the picture box report themselves as graphics with their
// accessible name; Qt would otherwise call them plain clients.
void installGraphicAccessibility();

} // namespace znatokus
