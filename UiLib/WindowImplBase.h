/*
 * Declares a window base that is at once the Win32 window wrapper and a receiver for the paint
 * manager's notifications, message filtering and builder callbacks, so one object sees raw
 * messages, control events and custom-control requests. Each message handler takes a BOOL&
 * bHandled flag; DemoFrame clears it after its own work so that processing goes on past its
 * override. A subclass must name its skin file. It may also change where the skin comes from
 * through the protected getters, which LoadSkinPackage consults.
 */
#pragma once
#include "UiLib/NotifyPump.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/WindowWnd.h"

#include <string>

namespace UiLib {

// A borderless skinned window: loads its layout on WM_CREATE, drags by the
// layout's caption band and hands everything else to its paint manager.
class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    // Empty hook; overrides that look controls up by name, as DemoFrame's does, need the layout
    // already attached to m_PaintManager.
    virtual void InitWindow() {}
    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    CControlUI* CreateControl(const wchar_t* className) override;

protected:
    virtual std::wstring GetSkinFolder() { return L""; }
    // The one getter a subclass must supply; the others default to a plain file with an empty
    // folder, resource id and zip name, and DemoFrame switches the source to UILIB_ZIP.
    virtual std::wstring GetSkinFile() = 0;
    virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
    virtual const wchar_t* GetResourceID() const { return L""; }
    virtual std::wstring GetZIPFileName() const { return L""; }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // The window style set at creation; by default the caption bits go (the
    // frame draws no non-client area either way).
    virtual LONG CreateStyle(LONG style) const {
        // Example: for WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX, as the demo passes, removing
        // WS_CAPTION (border plus dialog frame) leaves WS_SYSMENU, WS_THICKFRAME and
        // WS_MINIMIZEBOX, with the two clip bits added.
        return (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    }
    virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcCalcSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcPaint(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Reads the skin per GetResourceType(); false leaves the window empty.
    bool LoadSkinPackage();
    // The caption/size-box/control rule shared by borderless windows.
    LRESULT HitTestClientPoint(POINT pt);

    // Protected so subclasses reach controls and timers directly, as DemoFrame does with
    // FindControlByName and StartControlTimer.
    CPaintManagerUI m_PaintManager;
};

} // namespace UiLib
