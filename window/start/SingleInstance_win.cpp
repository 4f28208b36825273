#include "window/start/SingleInstance.h"

#include "content/Texts.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace znatokus {

namespace {

// The request a later start posts to the running quiz's window.
UINT comeForwardMessage()
{
    static const UINT message = RegisterWindowMessageW(L"" ZNATOKUS_APP_ID ".come-forward");
    return message;
}

class Forward : public QAbstractNativeEventFilter
{
public:
    explicit Forward(QWidget &window) : m_window(window) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (type != "windows_generic_MSG" || msg->message != comeForwardMessage())
            return false;
        if (m_window.isMinimized())
            m_window.showNormal();
        m_window.raise();
        m_window.activateWindow();
        return true;
    }

private:
    QWidget &m_window;
};

// The user a process runs as; empty where the system does not tell.
std::vector<BYTE> userOf(HANDLE process)
{
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
        user.assign(static_cast<const BYTE *>(sid), static_cast<const BYTE *>(sid) + GetLengthSid(sid));
    }
    CloseHandle(token);
    return user;
}

bool sameUser(const std::vector<BYTE> &user, PSID other)
{
    return !user.empty() && other && IsValidSid(other) && EqualSid(const_cast<BYTE *>(user.data()), other);
}

// Whether the process that made `window` runs as `user`: a window of another user's program
// may bear the quiz's title, and is handed nothing.
bool windowOfUser(HWND window, const std::vector<BYTE> &user)
{
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process)
        return false;
    const std::vector<BYTE> owner = userOf(process);
    CloseHandle(process);
    return !owner.empty() && sameUser(user, const_cast<BYTE *>(owner.data()));
}

struct Search
{
    const wchar_t *title;
    const std::vector<BYTE> *user;
    HWND found = nullptr;
};

BOOL CALLBACK look(HWND window, LPARAM argument)
{
    auto *search = reinterpret_cast<Search *>(argument);
    wchar_t title[64] = L"";
    if (GetWindowTextW(window, title, static_cast<int>(std::size(title))) && std::wcscmp(title, search->title) == 0 &&
        windowOfUser(window, *search->user)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Who holds the object: its owner, as the system recorded it when it was made.
bool heldBy(HANDLE object, const std::vector<BYTE> &user)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool same = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, &descriptor) == ERROR_SUCCESS &&
                      sameUser(user, owner);
    LocalFree(descriptor);
    return same;
}

} // namespace

bool claimTheQuiz()
{
    // A named object in the session's own namespace ("Local\"), one per user within it, owned by
    // this user and for this user alone; the system closes it with the process that made it.
    wchar_t name[256] = L"";
    DWORD size = static_cast<DWORD>(std::size(name));
    if (!GetUserNameW(name, &size))
        name[0] = L'\0';
    const std::wstring object = std::wstring(L"Local\\" ZNATOKUS_APP_ID ".") + name;
    const std::vector<BYTE> user = userOf(GetCurrentProcess());
    LPWSTR sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!user.empty() && ConvertSidToStringSidW(const_cast<BYTE *>(user.data()), &sid))
        ConvertStringSecurityDescriptorToSecurityDescriptorW(
            (std::wstring(L"O:") + sid + L"D:P(A;;GA;;;" + sid + L")").c_str(), SDDL_REVISION_1, &descriptor, nullptr);
    LocalFree(sid);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE claim = CreateMutexW(descriptor ? &attributes : nullptr, FALSE, object.c_str());
    LocalFree(descriptor);
    // None made: another user holds the name and keeps this one out; this quiz starts on its own.
    if (!claim || GetLastError() != ERROR_ALREADY_EXISTS)
        return true;
    const bool ours = heldBy(claim, user);
    CloseHandle(claim);
    if (!ours)
        return true;
    const QString title = QString::fromUtf8(Texts::WindowTitle.data(), static_cast<qsizetype>(Texts::WindowTitle.size()));
    Search search{reinterpret_cast<const wchar_t *>(title.utf16()), &user};
    EnumWindows(look, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
        // Windows lets the process the pupil has just started hand the foreground on.
        DWORD process = 0;
        GetWindowThreadProcessId(search.found, &process);
        AllowSetForegroundWindow(process);
        PostMessageW(search.found, comeForwardMessage(), 0, 0);
    }
    return false;
}

void comeForwardWhenAsked(QWidget &window)
{
    static Forward forward(window);
    QCoreApplication::instance()->installNativeEventFilter(&forward);
}

} // namespace znatokus
