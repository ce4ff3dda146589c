#pragma once
#include "UiLib/UiDefs.h"

#include <functional>
#include <string>
#include <vector>

namespace UiLib {

// Base of every control: name, position, visibility, colours, background
// image, text, mouse/keyboard flags. Public setters may be called from any
// thread; they are carried out on the window's thread in call order.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();

    virtual std::wstring GetClass() const;
    virtual void* GetInterface(const wchar_t* name);

    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }

    CPaintManagerUI* GetManager() const { return m_manager; }
    CControlUI* GetParent() const { return m_parent; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

    // Text
    virtual std::wstring GetText() const { return m_text; }
    void SetText(const std::wstring& text);
    const std::wstring& GetToolTip() const { return m_toolTip; }

    // Look
    DWORD GetBkColor() const { return m_bkColor; }
    void SetBkColor(DWORD argb);
    std::wstring GetBkImage() const { return m_bkImage; }
    void SetBkImage(const std::wstring& desc);
    DWORD GetBorderColor() const { return m_borderColor; }
    int GetBorderSize() const { return m_borderSize; }

    // Position: client coordinates after layout.
    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc);
    bool IsFloat() const { return m_float; }
    void SetFloat(bool value) { m_float = value; }
    const RECT& GetFloatPos() const { return m_rcFloat; }
    int GetFixedWidth() const { return m_fixed.cx; }
    int GetFixedHeight() const { return m_fixed.cy; }
    void SetFixedWidth(int cx) { m_fixed.cx = cx; }
    void SetFixedHeight(int cy) { m_fixed.cy = cy; }
    RECT GetPadding() const { return m_rcPadding; }

    // State
    virtual bool IsVisible() const { return m_visible && m_internVisible; }
    bool IsOwnVisible() const { return m_visible; }
    void SetVisible(bool visible = true);
    // The same, for code already on the window's thread.
    void SetVisibleNow(bool visible);
    bool IsDescendantOf(const CControlUI* ancestor) const;
    virtual void SetInternVisible(bool visible);
    virtual bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return m_mouseEnabled; }
    void SetMouseEnabled(bool value) { m_mouseEnabled = value; }
    bool IsTabStop() const { return m_tabStop; }
    void SetTabStop(bool value) { m_tabStop = value; }
    wchar_t GetShortcut() const { return m_shortcut; }
    void SetShortcut(wchar_t ch);
    bool IsFocused() const { return m_focused; }
    void SetFocus();
    // Controls that want WM_SETCURSOR as an event say so here.
    virtual bool WantsCursor() const { return false; }

    // Tree
    virtual CControlUI* FindControlAt(POINT pt);
    // Depth-first: this control, then its children in order.
    virtual void CollectTree(std::vector<CControlUI*>& out);

    // Events from the manager; "timer" events become "timer" notifications.
    virtual void DoEvent(TEventUI& event);
    // Keyboard shortcut or code asks the control to act ("click" for buttons).
    virtual bool Activate();

    // What a screen reader is told. Role 0: the control is not shown to it
    // (layouts, decorations without a name). The name is "accname" from the
    // layout or the code, else the text.
    virtual long GetAccRole() const { return 0; }
    std::wstring GetAccName() const { return m_accName.empty() ? GetText() : m_accName; }
    void SetAccName(const std::wstring& name);
    virtual std::wstring GetAccValue() const { return std::wstring(); }
    virtual DWORD GetAccState() const;
    virtual std::wstring GetAccDefaultAction() const { return std::wstring(); }
    // Handlers of the control itself, asked before the window's receivers;
    // returning true consumes the notification.
    std::vector<std::function<bool(TNotifyUI&)>> OnNotify;

    // Painting
    virtual void DoPaint(HDC hdc, const RECT& rcPaint);
    virtual void PaintBkColor(HDC hdc);
    virtual void PaintBkImage(HDC hdc);
    virtual void PaintStatusImage(HDC hdc);
    virtual void PaintText(HDC hdc);
    virtual void PaintBorder(HDC hdc);
    bool DrawImage(HDC hdc, const std::wstring& desc);

    void Invalidate();
    void NeedUpdate();
    // Layout units (96 DPI) in pixels at the window's scale.
    int Scaled(int value) const;
    RECT Scaled(const RECT& rc) const;
    bool IsHighContrast() const;

    // Markup
    virtual void SetAttribute(const std::wstring& name, const std::wstring& value);

    void SetTag(UINT_PTR tag) { m_tag = tag; }
    UINT_PTR GetTag() const { return m_tag; }

    // Runs fn on the window's thread (at once when already there or when no
    // window exists yet).
    void RunOnUi(std::function<void()> fn);

protected:
    void SetFocusedFlag(bool focused) { m_focused = focused; }
    friend class CPaintManagerUI;

    CPaintManagerUI* m_manager = nullptr;
    CControlUI* m_parent = nullptr;
    std::wstring m_name;
    std::wstring m_text;
    std::wstring m_toolTip;
    std::wstring m_accName;
    std::wstring m_bkImage;
    DWORD m_bkColor = 0;
    DWORD m_borderColor = 0;
    int m_borderSize = 0;
    RECT m_rcItem{0, 0, 0, 0};
    RECT m_rcFloat{0, 0, 0, 0};
    RECT m_rcPadding{0, 0, 0, 0};
    RECT m_rcPaint{0, 0, 0, 0};
    SIZE m_fixed{0, 0};
    bool m_float = false;
    bool m_visible = true;
    bool m_internVisible = true;
    bool m_enabled = true;
    bool m_mouseEnabled = true;
    bool m_tabStop = false;
    bool m_focused = false;
    wchar_t m_shortcut = 0;
    UINT_PTR m_tag = 0;
};

} // namespace UiLib
