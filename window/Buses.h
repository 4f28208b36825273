#pragma once

#include <QByteArray>

namespace znatokus {

// Before the application is made: Qt's screen-reader bridge meets only buses that have
// answered a bounded probe, through a relay that gives up on them if they stall later, and no
// bus is started on the pupil's behalf. A bus that stays silent costs the screen reader for
// this run and one line on stderr, never the window.
void prepareBuses();

} // namespace znatokus
