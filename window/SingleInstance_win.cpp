#include "window/SingleInstance.h"

#include "content/Texts.h"

#include <QString>

#include <iterator>
#include <string>

#include <windows.h>

namespace znatokus {

bool ClaimTheQuiz()
{
    // A named object in the session's own namespace ("Local\"), one per user within it; the
    // system closes it with the process that made it.
    wchar_t user[256] = L"";
    DWORD size = static_cast<DWORD>(std::size(user));
    if (!GetUserNameW(user, &size))
        user[0] = L'\0';
    const std::wstring name = std::wstring(L"Local\\ru.klenoyarsk.znatokus.") + user;
    HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!claim || GetLastError() != ERROR_ALREADY_EXISTS)
        return true;
    CloseHandle(claim);
    // Windows lets the process the pupil has just started hand the foreground on.
    const QString title = QString::fromUtf8(Texts::WindowTitle.data(), static_cast<qsizetype>(Texts::WindowTitle.size()));
    if (HWND window = FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(title.utf16()))) {
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    return false;
}

void ComeForwardWhenAsked(QWidget &) {}

} // namespace znatokus
