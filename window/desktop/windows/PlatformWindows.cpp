#include "window/desktop/Platform.h"

namespace znatokus {

// Qt's own choice stands: the one platform Windows has, at each screen's own scale.
void choosePlatform() {}

} // namespace znatokus
