#include "window/start/SingleInstance.h"

#include "content/Texts.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <iterator>
#include <string>

#include <windows.h>

namespace znatokus {

namespace {

// The request a later start posts to the running quiz's window.
UINT ComeForwardMessage()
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
        if (type != "windows_generic_MSG" || msg->message != ComeForwardMessage())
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

} // namespace

bool ClaimTheQuiz()
{
    // A named object in the session's own namespace ("Local\"), one per user within it; the
    // system closes it with the process that made it.
    wchar_t user[256] = L"";
    DWORD size = static_cast<DWORD>(std::size(user));
    if (!GetUserNameW(user, &size))
        user[0] = L'\0';
    const std::wstring name = std::wstring(L"Local\\" ZNATOKUS_APP_ID ".") + user;
    HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!claim || GetLastError() != ERROR_ALREADY_EXISTS)
        return true;
    CloseHandle(claim);
    const QString title = QString::fromUtf8(Texts::WindowTitle.data(), static_cast<qsizetype>(Texts::WindowTitle.size()));
    if (HWND window = FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(title.utf16()))) {
        // Windows lets the process the pupil has just started hand the foreground on.
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        AllowSetForegroundWindow(process);
        PostMessageW(window, ComeForwardMessage(), 0, 0);
    }
    return false;
}

void ComeForwardWhenAsked(QWidget &window)
{
    static Forward forward(window);
    QCoreApplication::instance()->installNativeEventFilter(&forward);
}

} // namespace znatokus
