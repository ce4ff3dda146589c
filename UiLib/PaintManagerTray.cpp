// The notification-area icon of the paint manager.
#include "UiLib/PaintManagerUI.h"

namespace UiLib {

// The record size of the Vista-era NOTIFYICONDATAW on 32-bit Windows.
constexpr DWORD kTrayRecordSize = 956;
static_assert(sizeof(NOTIFYICONDATAW) >= kTrayRecordSize, "NOTIFYICONDATAW is smaller than expected");

void CPaintManagerUI::AddTrayIcon(HWND hwnd, UINT iconId, const wchar_t* tip, UINT callbackMessage) {
    if (!hwnd || !iconId) return;
    if (m_trayAdded) RemoveTrayIcon();
    m_tray = NOTIFYICONDATAW{};
    m_tray.cbSize = kTrayRecordSize;
    m_tray.hWnd = hwnd;
    m_tray.uID = iconId;
    // The notification area shows small icons: the icon's own image of that
    // size, not the large one shrunk.
    m_tray.hIcon = static_cast<HICON>(::LoadImageW(GetInstance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
    m_tray.uCallbackMessage = callbackMessage ? callbackMessage : 28;
    m_tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    if (tip) lstrcpynW(m_tray.szTip, tip, static_cast<int>(sizeof(m_tray.szTip) / sizeof(wchar_t)));
    ::Shell_NotifyIconW(NIM_ADD, &m_tray);
    m_trayAdded = true;
}

void CPaintManagerUI::SetBalloon(const wchar_t* text, const wchar_t* title) {
    if (!m_trayAdded) return;
    lstrcpynW(m_tray.szInfo, text ? text : L"", static_cast<int>(sizeof(m_tray.szInfo) / sizeof(wchar_t)));
    lstrcpynW(m_tray.szInfoTitle, title ? title : L"",
              static_cast<int>(sizeof(m_tray.szInfoTitle) / sizeof(wchar_t)));
    m_tray.uFlags = NIF_INFO;
    ::Shell_NotifyIconW(NIM_MODIFY, &m_tray);
}

void CPaintManagerUI::RemoveTrayIcon() {
    if (m_trayAdded) ::Shell_NotifyIconW(NIM_DELETE, &m_tray);
    m_tray = NOTIFYICONDATAW{};
    m_trayAdded = false;
}

} // namespace UiLib
