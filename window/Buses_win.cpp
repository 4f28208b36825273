#include "window/Buses.h"

namespace znatokus {

// Windows reaches its screen readers through UI Automation, without a message bus.
void prepareBuses() {}

} // namespace znatokus
