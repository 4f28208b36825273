#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace znatokus {

// Lives from the first step of a start until the application is made. A start that finds no
// display to open, not the platform asked for, or a platform no pupil's desktop uses (eglfs,
// linuxfb, vnc, ...) says in one line what is missing and ends with status 1, where Qt and the
// libraries beneath it would print a screenful (Xlib's and libwayland's own lines among it)
// and abort with a core dump. What is said on the way, by Qt or by anything writing to
// stderr, is held, and passed on unchanged once a start succeeds.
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

// The sentence that refuses the platforms QT_QPA_PLATFORM asks for, `asked`, where it names
// one that a desktop never uses, or none at all; empty where they may be tried.
QByteArray platformRefusal(const QByteArray &asked);

// `text` as it may go to a terminal: bytes other than printable ASCII as \xNN escapes.
QByteArray printable(const QByteArray &text);

// Lives while the application is made. Where the session names no runtime folder, Qt 6.4 still
// asks for one as it starts and makes /tmp/runtime-<user>, a folder anyone could have made
// before us; Qt is given one that is surely the user's for that while only.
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

// A folder as the runtime folder must be: the user's, for the user alone, and no link.
bool isPrivateFolder(const char *folder);

} // namespace znatokus
