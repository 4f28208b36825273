#pragma once

#include <QtGlobal>

namespace znatokus {

// Lives while the application is made. Qt ends a start that finds no display to open, or not
// the platform asked for, with an abort and a core dump after a screenful of advice; with the
// guard up such a start says in one line what is missing and ends with status 1. What Qt says
// on a start that succeeds is passed on unchanged once the guard goes.
class StartupGuard
{
public:
    StartupGuard();
    ~StartupGuard();
    StartupGuard(const StartupGuard &) = delete;
    StartupGuard &operator=(const StartupGuard &) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace znatokus
