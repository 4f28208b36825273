#include "window/start/Buses.h"

namespace znatokus {

// Windows reaches its screen readers through UI Automation, without a message bus.
BusAnswer ProbeBus(const QByteArray &, int, QByteArray *accessibility)
{
    if (accessibility)
        accessibility->clear();
    return BusAnswer::Absent;
}

void PrepareBuses() {}

RuntimeFolderWhileStarting::RuntimeFolderWhileStarting() = default;
RuntimeFolderWhileStarting::~RuntimeFolderWhileStarting() = default;

} // namespace znatokus
