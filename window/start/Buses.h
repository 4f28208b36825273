#pragma once

#include <QByteArray>

namespace znatokus {

// What a message bus did when asked to say hello within a bound.
enum class BusAnswer {
    Answers,  // it took us in and replied
    Silent,   // it let us connect but said nothing in time (a stopped or stuck daemon)
    Absent,   // nothing there to connect to, or an address we cannot reach
};

// Connects to the bus at a D-Bus `address` (entries tried in order), authenticates and says
// Hello, giving up after `milliseconds`. With `accessibility` given and the bus answering,
// also asks whether the bus hands out the address of an accessibility bus, without starting
// one, and puts that address there (empty when there is none).
BusAnswer ProbeBus(const QByteArray &address, int milliseconds, QByteArray *accessibility = nullptr);

// Before the application is made: Qt's screen-reader bridge meets only buses that have
// answered, and no bus is started on the pupil's behalf. A bus that stays silent costs the
// screen reader for this run and one line on stderr, never the window.
void PrepareBuses();

// Lives while the application is made, after PrepareBuses(). Where the session names no runtime
// folder, Qt 6.4 still asks for one as it starts and makes /tmp/runtime-<user>, a folder anyone
// could have made before us; Qt is given one that is surely the user's for that while only.
class RuntimeFolderWhileStarting
{
public:
    RuntimeFolderWhileStarting();
    ~RuntimeFolderWhileStarting();
    RuntimeFolderWhileStarting(const RuntimeFolderWhileStarting &) = delete;
    RuntimeFolderWhileStarting &operator=(const RuntimeFolderWhileStarting &) = delete;

private:
    bool m_lent = false;
};

} // namespace znatokus
