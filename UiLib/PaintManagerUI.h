#pragma once
#include "UiLib/UiDefs.h"
#include "UiLib/Utils/Handles.h"
#include "UiLib/Utils/ShadowLayout.h"

#include <shellapi.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace UiLib {

class CControlUI;
class CAccessibleUI;
struct ImageData;

// Ties one window to its control tree: routes messages to controls, lays out
// and paints the tree, turns control events into notifications, keeps control
// timers, fonts, images and the notification-area icon.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Process-wide
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    static void SetResourceZip(std::vector<uint8_t> bytes); // the skin package
    static bool HasResourceZip();
    static void SetResourcePath(const std::wstring& folder); // loose files when there is no package
    static const std::wstring& GetResourcePath();
    static bool ReadResourceFile(const std::wstring& name, std::vector<uint8_t>& out);
    static void Shutdown(); // closes the skin package and the image codecs
    static bool PreTranslateAll(const MSG* msg); // true: consumed

    // Window and tree
    void AttachWindow(HWND hwnd);
    HWND GetPaintWindow() const { return m_hwnd; }
    HDC GetPaintDC() const { return m_paintDC; }
    bool AttachRoot(CControlUI* root);
    CControlUI* GetRoot() const { return m_root; }
    void InitControls(CControlUI* control, CControlUI* parent);
    void ReapObjects(CControlUI* control);
    void AddDelayedCleanup(CControlUI* control);
    CControlUI* FindControlByName(const std::wstring& name) const;
    CControlUI* FindControlAt(POINT pt) const;

    // Display scale. The layout's numbers (positions, sizes, fonts, the window
    // geometry below) are 96-DPI units; they are drawn at the window's DPI.
    // GetDpiForWindow where the system has it, else the screen DC's LOGPIXELSY.
    static int WindowDpi(HWND hwnd);
    int GetDpi() const { return m_dpi; }
    // Fonts and images follow, and the tree is laid out again.
    void SetDpi(int dpi);
    int Scale(int value) const;
    RECT Scale(const RECT& rc) const;
    SIZE Scale(SIZE size) const;

    // Window geometry from the layout (96-DPI units)
    RECT GetCaptionRect() const { return m_caption; }
    void SetCaptionRect(const RECT& rc) { m_caption = rc; }
    SIZE GetRoundCorner() const { return m_roundCorner; }
    void SetRoundCorner(int cx, int cy) { m_roundCorner = SIZE{cx, cy}; }
    RECT GetSizeBox() const { return m_sizeBox; }
    void SetSizeBox(const RECT& rc) { m_sizeBox = rc; }
    SIZE GetMinInfo() const { return m_minInfo; }
    void SetMinInfo(int cx, int cy) { m_minInfo = SIZE{cx, cy}; }
    SIZE GetMaxInfo() const { return m_maxInfo; }
    void SetMaxInfo(int cx, int cy) { m_maxInfo = SIZE{cx, cy}; }
    SIZE GetInitSize() const { return m_initSize; }
    void SetInitSize(int cx, int cy); // also resizes an attached window, at its scale
    // The layout's size limits, scaled, into a WM_GETMINMAXINFO record.
    void ApplyMinMaxInfo(MINMAXINFO* info) const;
    SIZE GetClientSize() const;
    DWORD GetWindowBkColor() const { return m_windowBkColor; }
    void SetWindowBkColor(DWORD argb) { m_windowBkColor = argb; }
    bool IsLayered() const { return m_layered; }
    void SetLayered(bool layered) { m_layered = layered; }

    // Drop shadow drawn around layered windows
    void SetShadowEnabled(bool enabled) { m_shadowEnabled = enabled; }
    bool IsShadowEnabled() const { return m_shadowEnabled; }
    void SetShadowImage(const std::wstring& image) { m_shadowImage = image; }
    const std::wstring& GetShadowImage() const { return m_shadowImage; }
    void SetShadowCorners(const ShadowCorners& corners) { m_shadowCorners = corners; }
    const ShadowCorners& GetShadowCorners() const { return m_shadowCorners; }

    // Fonts, numbered in the order they were added
    int AddFont(const std::wstring& face, int size, bool bold, bool italic, bool underline = false);
    void SetDefaultFont(int index);
    HFONT GetFont(int index) const; // -1 or unknown: the default font
    int GetFontCount() const { return static_cast<int>(m_fonts.size()); }

    // Images by member name or absolute path, decoded once. A member comes in
    // the skin's rendering for the window's scale ("install@150.png") when
    // the package has one; rectangles cut from it stay in 100 % pixels.
    const ImageData* GetImage(const std::wstring& name);
    void RemoveImage(const std::wstring& name);

    // High contrast: system colours instead of the skin's colours and images.
    bool IsHighContrast() const { return m_highContrast; }
    // Asks the system again and repaints (a changed setting or system colours).
    void UpdateHighContrast();
    // GetSysColor as an opaque ARGB colour.
    static DWORD SysColor(int index);

    // Screen readers: the tree's accessible object and its WinEvents. An id is
    // the control's place in the tree walk plus 1 (0 is the client itself).
    void NotifyAccessible(DWORD event, CControlUI* control); // control null: the client
    LONG AccessibleId(const CControlUI* control) const;
    CControlUI* AccessibleControl(LONG id) const;

    // Receivers and filters
    bool AddNotifyReceiver(INotifyUI* receiver);
    bool RemoveNotifyReceiver(INotifyUI* receiver);
    bool AddWindowFilter(IMessageFilterUI* filter);
    bool RemoveWindowFilter(IMessageFilterUI* filter);
    bool AddPreFilter(IMessageFilterUI* filter);
    bool RemovePreFilter(IMessageFilterUI* filter);
    bool AddTranslateAccelerator(ITranslateAccelerator* translator);
    bool RemoveTranslateAccelerator(ITranslateAccelerator* translator);

    // Notifications
    void RaiseNotification(CControlUI* sender, const std::wstring& type, WPARAM wParam = 0, LPARAM lParam = 0,
                           bool async = false);
    void SendNotify(TNotifyUI& msg, bool async = false);

    // Focus
    CControlUI* GetFocusControl() const { return m_focus; }
    // takeKeyboard: also give the window the keyboard focus when it lacks it
    // (a page shown while the window is hidden or in the background should not).
    void SetFocusControl(CControlUI* control, bool takeKeyboard = true);
    // Whether the focused control draws its cue: from the first key pressed in
    // the window on, or always when the system asks for keyboard cues.
    bool ShowsFocusCues() const { return m_focusCues; }
    bool SetNextTabControl(bool forward = true);
    CControlUI* GetHotControl() const { return m_hot; }
    CControlUI* GetCapturedControl() const { return m_captured; }
    POINT GetMousePos() const { return m_lastMouse; }

    // Control timers (Windows ids 0..254, the first is 17)
    bool StartControlTimer(CControlUI* control, UINT localId, UINT elapseMs);
    bool StopControlTimer(CControlUI* control, UINT localId);
    void RemoveControlTimers(CControlUI* control);
    void RemoveAllControlTimers();

    // Messages
    bool HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool PreTranslate(const MSG* msg);
    bool PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Notification-area icon
    void AddTrayIcon(HWND hwnd, UINT iconId, const wchar_t* tip, UINT callbackMessage);
    void SetBalloon(const wchar_t* text, const wchar_t* title);
    void RemoveTrayIcon();
    bool IsTrayIconAdded() const { return m_trayAdded; }
    const NOTIFYICONDATAW& GetTrayData() const { return m_tray; }

    // Controls painted after the whole tree, in the order added.
    bool AddPostPaint(CControlUI* control);
    bool RemovePostPaint(CControlUI* control);

    // Painting
    void Invalidate();
    void Invalidate(const RECT& rc);
    void NeedUpdate();
    bool IsUpdateNeeded() const { return m_needLayout; }
    // The last frame pushed to a layered window: premultiplied BGRA, top-down.
    const DibSection& GetLayeredFrame() const { return m_layeredFrame; }

    // Thread marshalling: control setters called from workers land here.
    bool IsUiThread() const;
    void RunOnUiThread(std::function<void()> fn);
    void RunOnUiThread(CControlUI* owner, std::function<void()> fn);
    void FlushUiQueue();

private:
    struct ControlTimer {
        CControlUI* control;
        UINT localId;
        HWND hwnd;
        UINT winTimer;
        bool killed;
    };
    struct QueuedCall {
        CControlUI* owner; // skipped when this control is gone by then
        std::function<void()> fn;
    };

    // What a message family's handler did with a message.
    enum class Outcome {
        Unhandled,          // the window procedure goes on (after the async queue)
        Handled,            // handled as it is
        HandledAfterQueue,  // handled, once the async queue is delivered
    };
    Outcome RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    Outcome OnFrameworkMessage(UINT msg);
    Outcome OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    Outcome OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    Outcome OnKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    Outcome OnTimerMessage(WPARAM wParam, LPARAM lParam);
    Outcome OnSystemMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void DisconnectAccessible();
    ShadowCorners ScaledShadowCorners() const;
    ImageData* LoadImageOnce(const std::wstring& name);
    Outcome ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void DeliverAsyncNotifications(bool& consumed);
    bool DeliverNotification(TNotifyUI& msg);
    void LayoutIfNeeded(const RECT& client, bool& firstLayout);
    void PaintNormal();
    void PaintLayered();
    void RenderTree(HDC hdc, const RECT& client, const RECT& rcPaint);
    void SendEvent(CControlUI* control, int type, WPARAM wParam = 0, LPARAM lParam = 0, wchar_t key = 0);
    bool OwnsMessageWindow(const MSG* msg) const;
    bool TranslateForThisWindow(const MSG* msg);
    void MoveFocusAfterFirstLayout();
    void NoteKeyboardUse();
    void CleanupDelayed();
    bool IsLive(CControlUI* control) const;
    void EnsureDefaultFont() const;

    HWND m_hwnd = nullptr;
    HDC m_paintDC = nullptr;
    DWORD m_threadId = 0;
    CControlUI* m_root = nullptr;
    std::map<std::wstring, CControlUI*> m_names;
    std::unordered_set<CControlUI*> m_live;
    CControlUI* m_focus = nullptr;
    CControlUI* m_hot = nullptr;
    CControlUI* m_captured = nullptr;
    POINT m_lastMouse{-1, -1};
    bool m_mouseTracking = false;
    bool m_focusCues = false;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_filters;
    std::vector<IMessageFilterUI*> m_preFilters;
    std::vector<ITranslateAccelerator*> m_translators;
    std::vector<CControlUI*> m_postPaint;
    // Async notifications may be raised on any thread; m_queueLock guards them.
    std::deque<std::unique_ptr<TNotifyUI>> m_asyncNotify;
    std::vector<CControlUI*> m_delayedCleanup;
    std::vector<ControlTimer> m_timers;
    UINT m_nextTimerId = 4096;
    bool m_layeredDirty = false;
    bool m_firstLayout = false;
    bool m_needLayout = false;
    bool m_layered = false;
    bool m_layeredPaintPosted = false;

    RECT m_caption{0, 0, 0, 0};
    RECT m_sizeBox{0, 0, 0, 0};
    SIZE m_roundCorner{0, 0};
    SIZE m_minInfo{0, 0};
    SIZE m_maxInfo{0, 0};
    SIZE m_initSize{0, 0};
    DWORD m_windowBkColor = 0;

    bool m_shadowEnabled = false;
    std::wstring m_shadowImage;
    ShadowCorners m_shadowCorners;

    struct FontStyle {
        std::wstring face;
        int size;
        bool bold, italic, underline;
    };
    UniqueFont CreateScaledFont(const FontStyle& style) const;
    std::vector<FontStyle> m_fontStyles;
    std::vector<UniqueFont> m_fonts;
    int m_defaultFont = -1;
    int m_dpi = 96;
    bool m_highContrast = false;
    CAccessibleUI* m_accessible = nullptr;
    mutable UniqueFont m_fallbackFont;
    std::map<std::wstring, std::shared_ptr<ImageData>> m_images; // by the member or file read
    DibSection m_offscreen;
    DibSection m_layeredFrame;

    NOTIFYICONDATAW m_tray{};
    bool m_trayAdded = false;

    std::mutex m_queueLock;
    std::deque<QueuedCall> m_queue;
};

} // namespace UiLib
