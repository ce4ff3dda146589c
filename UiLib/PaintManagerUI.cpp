// Core of the paint manager: process-wide state, the control tree, fonts,
// images, notifications, focus and the cross-thread call queue.
#include "UiLib/PaintManagerUI.h"
#include "UiLib/AccessibleUI.h"
#include "UiLib/ControlUI.h"
#include "UiLib/ImageLoader.h"
#include "UiLib/PaintManagerShared.h"
#include "UiLib/Utils/DisplayScale.h"
#include "UiLib/Utils/ZipArchive.h"

#include <algorithm>

namespace UiLib {

namespace {

// Module handle that SetInstance stores; while it is null, GetInstance falls back to the handle of
// the process's executable.
HINSTANCE g_instance = nullptr;
// Skin package shared by every manager in the process. Once it is open, ReadResourceFile looks up
// relative names in it instead of on disk.
ZipArchive g_zip;
// Folder for loose resource files. SetResourcePath keeps it either empty or ending in a separator.
std::wstring g_resourcePath;

// Appends the item only if it is non-null and not already in the list. Returns false otherwise, so
// the add methods below report a duplicate or null add as false.
template <typename T>
bool AddUnique(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

// Erases only the first matching entry and returns false when the item is absent. Together with
// AddUnique, this keeps each list free of duplicates.
template <typename T>
bool RemoveItem(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

} // namespace

// Every manager that has had a window attached. AttachWindow adds it, and the destructor removes
// it.
std::vector<CPaintManagerUI*>& AllManagers() {
    static std::vector<CPaintManagerUI*> managers;
    return managers;
}

// The id is registered once, on the first call, and cached in a function-local static. Workers
// post it to the window so that queued calls and async notifications get delivered.
UINT RunQueueMessage() {
    static const UINT msg = ::RegisterWindowMessageW(L"UiLib.RunQueue");
    return msg;
}

UINT LayeredPaintMessage() {
    static const UINT msg = ::RegisterWindowMessageW(L"UiLib.LayeredPaint");
    return msg;
}

UINT AccessibleActionMessage() {
    static const UINT msg = ::RegisterWindowMessageW(L"UiLib.AccessibleAction");
    return msg;
}

CPaintManagerUI::CPaintManagerUI() = default;

// Teardown order matters: the accessible object, timers and tray icon are released first, while
// the window and tree still exist. Next the cross-thread queues are emptied under the lock,
// because workers may still be pushing. Only then are the controls deleted.
CPaintManagerUI::~CPaintManagerUI() {
    DisconnectAccessible();
    RemoveAllControlTimers();
    RemoveTrayIcon();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_asyncNotify.clear();
    }
    m_postPaint.clear();
    CleanupDelayed();
    // m_root is nulled before the tree is deleted, so any call into the manager during the
    // deletion finds no root.
    CControlUI* root = m_root;
    m_root = nullptr;
    delete root;
    m_names.clear();
    m_live.clear();
    m_images.clear();
    m_fonts.clear();
    // The DC came from GetDC on m_hwnd in AttachWindow, so it is released against that same
    // window.
    if (m_paintDC) ::ReleaseDC(m_hwnd, m_paintDC);
    RemoveItem(AllManagers(), this);
}

// ---- process-wide -------------------------------------------------------

void CPaintManagerUI::SetInstance(HINSTANCE instance) { g_instance = instance; }

HINSTANCE CPaintManagerUI::GetInstance() {
    // Before SetInstance is called, images and icons load from the executable's own resources.
    return g_instance ? g_instance : ::GetModuleHandleW(nullptr);
}

void CPaintManagerUI::SetResourceZip(std::vector<uint8_t> bytes) { g_zip.Open(std::move(bytes)); }

bool CPaintManagerUI::HasResourceZip() { return g_zip.IsOpen(); }

void CPaintManagerUI::SetResourcePath(const std::wstring& folder) {
    g_resourcePath = folder;
    // Adds a trailing backslash so a name can be appended directly. For example, "skin" plus
    // "a.png" becomes "skin\a.png". An empty path stays empty, leaving names relative to the
    // current directory.
    if (!g_resourcePath.empty() && g_resourcePath.back() != L'\\' && g_resourcePath.back() != L'/')
        g_resourcePath.push_back(L'\\');
}

const std::wstring& CPaintManagerUI::GetResourcePath() { return g_resourcePath; }

// Lookup order: an absolute name is read from disk. Otherwise the name is read from the package if
// one is open, and from the resource folder only when no package is open. A name missing from an
// open package is not searched for on disk.
bool CPaintManagerUI::ReadResourceFile(const std::wstring& name, std::vector<uint8_t>& out) {
    if (IsAbsolutePath(name)) return ReadWholeFile(name, out);
    if (g_zip.IsOpen()) return g_zip.Read(std::wstring_view(name), out);
    return ReadWholeFile(g_resourcePath + name, out);
}

void CPaintManagerUI::Shutdown() {
    g_zip.Close();
    ShutdownImageCodecs();
}

// ---- window and tree ----------------------------------------------------

void CPaintManagerUI::AttachWindow(HWND hwnd) {
    // Re-attaching first releases the DC of the previous window. The new DC is held until the next
    // attach or the destructor.
    if (m_paintDC) ::ReleaseDC(m_hwnd, m_paintDC);
    m_hwnd = hwnd;
    m_paintDC = hwnd ? ::GetDC(hwnd) : nullptr;
    // The attaching thread becomes the UI thread that IsUiThread compares against.
    m_threadId = ::GetCurrentThreadId();
    if (hwnd) m_dpi = WindowDpi(hwnd);
    UpdateHighContrast();
    BOOL alwaysCues = FALSE;
    ::SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &alwaysCues, 0);
    // Focus cues start on if the system always shows keyboard cues. Otherwise NoteKeyboardUse
    // turns them on at the first key.
    m_focusCues = alwaysCues != FALSE;
    AddUnique(AllManagers(), this);
    // These calls register the message ids now, before any worker thread needs to post them.
    RunQueueMessage();
    LayeredPaintMessage();
}

bool CPaintManagerUI::AttachRoot(CControlUI* root) {
    // The old focused control is told it lost focus but gets no killfocus event or notification.
    // Hot and captured pointers are dropped because they may belong to the old tree.
    if (m_focus) {
        m_focus->SetFocusedFlag(false);
    }
    m_focus = nullptr;
    m_hot = nullptr;
    m_captured = nullptr;
    // The old root is not deleted here; it is queued for CleanupDelayed. Passing the current root
    // again keeps it and just re-indexes it.
    if (m_root && m_root != root) AddDelayedCleanup(m_root);
    m_root = root;
    // The name index is rebuilt from the new tree by InitControls, and the first layout is
    // requested before the repaint.
    m_names.clear();
    m_firstLayout = true;
    m_needLayout = true;
    if (root) InitControls(root, nullptr);
    Invalidate();
    return true;
}

// Gives the subtree its manager and parent, then records every collected control as live and
// indexes its name. Calling it again for an added subtree merges that subtree into the existing
// index.
void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return;
    control->SetManager(this, parent);
    std::vector<CControlUI*> all;
    control->CollectTree(all);
    for (CControlUI* c : all) {
        m_live.insert(c);
        // A later control with the same name replaces an earlier one.
        if (!c->GetName().empty()) m_names[c->GetName()] = c;
    }
}

// Clears every reference the manager holds to a control that is going away: focus, hot, capture,
// liveness, name, timers, post-paint and pending async notifications.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (m_focus == control) m_focus = nullptr;
    if (m_hot == control) m_hot = nullptr;
    if (m_captured == control) {
        m_captured = nullptr;
        if (m_hwnd && ::GetCapture() == m_hwnd) ::ReleaseCapture();
    }
    m_live.erase(control);
    // The name entry is erased only if it still points at this control. A later control may have
    // taken the same name, and its entry must survive.
    auto it = m_names.find(control->GetName());
    if (it != m_names.end() && it->second == control) m_names.erase(it);
    RemoveControlTimers(control);
    RemoveItem(m_postPaint, control);
    // Queued notifications about a deleted control are dropped, not sent without a sender.
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_asyncNotify.erase(std::remove_if(m_asyncNotify.begin(), m_asyncNotify.end(),
                                       [control](const std::unique_ptr<TNotifyUI>& n) {
                                           return n->pSender == control;
                                       }),
                        m_asyncNotify.end());
}

// Detaches the control from its parent and defers its deletion. Posting kDelayedCleanup lets the
// deletion happen from a later message rather than inside the current call.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (!control) return;
    control->SetManager(this, nullptr);
    m_delayedCleanup.push_back(control);
    if (m_hwnd) ::PostMessageW(m_hwnd, kDelayedCleanup, 0, 0);
}

// The list is swapped out before deleting, so controls queued by the destructors land in a fresh
// list for the next round instead of invalidating this loop.
void CPaintManagerUI::CleanupDelayed() {
    std::vector<CControlUI*> list;
    list.swap(m_delayedCleanup);
    for (CControlUI* c : list) delete c;
}

CControlUI* CPaintManagerUI::FindControlByName(const std::wstring& name) const {
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindControlAt(POINT pt) const {
    return m_root ? m_root->FindControlAt(pt) : nullptr;
}

bool CPaintManagerUI::IsLive(CControlUI* control) const { return m_live.count(control) != 0; }

// The size is always stored, but the window is resized only when both sides are positive. A size
// of 0 on either side leaves the attached window alone.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_initSize = SIZE{cx, cy};
    if (m_hwnd && cx > 0 && cy > 0)
        ::SetWindowPos(m_hwnd, nullptr, 0, 0, Scale(cx), Scale(cy), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// A limit of 0 or less leaves the system's default in the record. Positive limits are converted
// from 96-DPI units to the window's scale.
void CPaintManagerUI::ApplyMinMaxInfo(MINMAXINFO* info) const {
    if (m_minInfo.cx > 0) info->ptMinTrackSize.x = Scale(m_minInfo.cx);
    if (m_minInfo.cy > 0) info->ptMinTrackSize.y = Scale(m_minInfo.cy);
    if (m_maxInfo.cx > 0) info->ptMaxTrackSize.x = Scale(m_maxInfo.cx);
    if (m_maxInfo.cy > 0) info->ptMaxTrackSize.y = Scale(m_maxInfo.cy);
}

// ---- display scale ----------------------------------------------------------

int CPaintManagerUI::WindowDpi(HWND hwnd) {
    // Windows 10 1607 and later know each window's DPI; before, every window
    // of a DPI-aware process has the system's.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The function pointer is looked up once per process. It stays null on systems whose user32
    // lacks GetDpiForWindow.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    // Fallback: the screen DC's vertical DPI. If even that is unavailable, kBaseDpi is used.
    WindowDC dc(nullptr);
    const int dpi = dc.Get() ? ::GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : kBaseDpi;
}

void CPaintManagerUI::SetDpi(int dpi) {
    // Ignores non-positive values and an unchanged DPI, so repeated DPI messages do not rebuild
    // the fonts.
    if (dpi <= 0 || dpi == m_dpi) return;
    m_dpi = dpi;
    // Fonts are rebuilt from their stored styles at the same indices, so font numbers held by
    // controls stay valid.
    for (size_t i = 0; i < m_fonts.size(); ++i) m_fonts[i] = CreateScaledFont(m_fontStyles[i]);
    NeedUpdate();
}

int CPaintManagerUI::Scale(int value) const { return ScaleLength(value, m_dpi); }

RECT CPaintManagerUI::Scale(const RECT& rc) const {
    UiRect r = ScaleRect(UiRect{rc.left, rc.top, rc.right, rc.bottom}, m_dpi);
    return RECT{r.left, r.top, r.right, r.bottom};
}

SIZE CPaintManagerUI::Scale(SIZE size) const { return SIZE{Scale(size.cx), Scale(size.cy)}; }

ShadowCorners CPaintManagerUI::ScaledShadowCorners() const {
    ShadowCorners c = m_shadowCorners;
    // Works on a copy and scales each of the four corner cells. The stored corners stay in 96-DPI
    // units.
    for (UiRect* cell : {&c.topLeft, &c.topRight, &c.bottomLeft, &c.bottomRight}) *cell = ScaleCell(*cell, m_dpi);
    return c;
}

// ---- high contrast ----------------------------------------------------------

void CPaintManagerUI::UpdateHighContrast() {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof(hc);
    // High contrast reads as off when the query itself fails.
    m_highContrast = ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) &&
                     (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
    // The colours may have changed with the mode or without it.
    Invalidate();
}

// Converts GetSysColor's 0x00BBGGRR layout into opaque ARGB. For example, red 0x10, green 0x20,
// blue 0x30 arrive as 0x00302010 and come out as 0xFF102030.
DWORD CPaintManagerUI::SysColor(int index) {
    const COLORREF c = ::GetSysColor(index);
    return 0xFF000000u | (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) |
           GetBValue(c);
}

// ---- screen readers ---------------------------------------------------------

void CPaintManagerUI::NotifyAccessible(DWORD event, CControlUI* control) {
    // Events for hidden controls are dropped. A control not found in the tree gets id 0 and is
    // dropped too, rather than being reported as the client.
    if (!m_hwnd || (control && !control->IsVisible())) return;
    const LONG id = control ? AccessibleId(control) : CHILDID_SELF;
    if (control && id == 0) return;
    ::NotifyWinEvent(event, m_hwnd, OBJID_CLIENT, id);
}

// Ids come from a fresh walk of the whole tree on each call, so they shift whenever controls are
// added or removed before this one. For example, the third control in the walk gets id 3.
LONG CPaintManagerUI::AccessibleId(const CControlUI* control) const {
    if (!m_root || !control) return 0;
    std::vector<CControlUI*> all;
    m_root->CollectTree(all);
    auto it = std::find(all.begin(), all.end(), control);
    return it == all.end() ? 0 : static_cast<LONG>(it - all.begin()) + 1;
}

CControlUI* CPaintManagerUI::AccessibleControl(LONG id) const {
    if (!m_root || id <= 0) return nullptr;
    std::vector<CControlUI*> all;
    m_root->CollectTree(all);
    // Inverse of AccessibleId. An id past the end of the walk gives null.
    return static_cast<size_t>(id) <= all.size() ? all[static_cast<size_t>(id) - 1] : nullptr;
}

void CPaintManagerUI::DisconnectAccessible() {
    if (!m_accessible) return;
    // The member is cleared before Disconnect, so anything Disconnect calls back into sees no
    // accessible object.
    CAccessibleUI* acc = m_accessible;
    m_accessible = nullptr;
    acc->Disconnect();
}

SIZE CPaintManagerUI::GetClientSize() const {
    RECT rc{0, 0, 0, 0};
    if (m_hwnd) ::GetClientRect(m_hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// ---- fonts and images -----------------------------------------------------

int CPaintManagerUI::AddFont(const std::wstring& face, int size, bool bold, bool italic, bool underline) {
    // Styles and handles are kept in parallel vectors at the same index. SetDpi relies on this to
    // recreate each font.
    m_fontStyles.push_back(FontStyle{face, size, bold, italic, underline});
    m_fonts.push_back(CreateScaledFont(m_fontStyles.back()));
    return static_cast<int>(m_fonts.size()) - 1;
}

UniqueFont CPaintManagerUI::CreateScaledFont(const FontStyle& style) const {
    LOGFONTW lf{};
    // A negative height asks GDI for the character height rather than the cell height, measured in
    // pixels at the window's DPI.
    lf.lfHeight = -Scale(style.size); // the layout gives pixel heights at 96 DPI
    lf.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style.italic ? TRUE : FALSE;
    lf.lfUnderline = style.underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    lstrcpynW(lf.lfFaceName, style.face.c_str(), LF_FACESIZE);
    return UniqueFont(::CreateFontIndirectW(&lf));
}

void CPaintManagerUI::SetDefaultFont(int index) { m_defaultFont = index; }

// Built once and cached in a mutable member, so the const GetFont can create it lazily. If the
// system's message font cannot be read, a 12-pixel Tahoma is used instead.
void CPaintManagerUI::EnsureDefaultFont() const {
    if (m_fallbackFont) return;
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    LOGFONTW lf{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) lf = ncm.lfMessageFont;
    else { lf.lfHeight = -12; lstrcpyW(lf.lfFaceName, L"Tahoma"); }
    lf.lfQuality = ANTIALIASED_QUALITY;
    m_fallbackFont.Reset(::CreateFontIndirectW(&lf));
}

// Resolution order: the requested index when it holds a font, then the default index, then the
// system fallback. For example, GetFont(-1) with default font 2 returns font 2, and with no
// default returns the fallback.
HFONT CPaintManagerUI::GetFont(int index) const {
    if (index >= 0 && index < static_cast<int>(m_fonts.size()) && m_fonts[static_cast<size_t>(index)])
        return m_fonts[static_cast<size_t>(index)].Get();
    if (m_defaultFont >= 0 && m_defaultFont < static_cast<int>(m_fonts.size()) &&
        m_fonts[static_cast<size_t>(m_defaultFont)])
        return m_fonts[static_cast<size_t>(m_defaultFont)].Get();
    EnsureDefaultFont();
    return m_fallbackFont.Get();
}

const ImageData* CPaintManagerUI::GetImage(const std::wstring& name) {
    if (name.empty()) return nullptr;
    // The 100 % image is loaded first because it is both the fallback and the source of the base
    // size.
    ImageData* base = LoadImageOnce(name);
    const int percent = ImageScaleFor(m_dpi);
    if (!base || percent == 100 || IsAbsolutePath(name)) return base;
    ImageData* scaled = LoadImageOnce(ScaledImageName(name, percent));
    if (!scaled) return base; // the package has no rendering for this scale: stretched
    // Recording the 100 % size lets rectangles cut from the scaled rendering still be given in 100
    // % pixels.
    scaled->baseWidth = base->width;
    scaled->baseHeight = base->height;
    return scaled;
}

// Each name is read and decoded at most once while it stays in the map, and the map owns the
// decoded images.
ImageData* CPaintManagerUI::LoadImageOnce(const std::wstring& name) {
    auto it = m_images.find(name);
    if (it != m_images.end()) return it->second.get();
    std::shared_ptr<ImageData> image;
    if (IsAbsolutePath(name)) {
        image = LoadImageFile(name);
    } else {
        std::vector<uint8_t> bytes;
        if (ReadResourceFile(name, bytes)) image = DecodeImage(bytes);
    }
    // Missing package members are remembered so they are not searched per
    // paint; a file on disk may still appear later (a downloaded icon).
    if (image || !IsAbsolutePath(name)) m_images[name] = image;
    return image.get();
}

void CPaintManagerUI::RemoveImage(const std::wstring& name) { m_images.erase(name); }

// ---- receivers, filters, notifications ----------------------------------

bool CPaintManagerUI::AddNotifyReceiver(INotifyUI* r) { return AddUnique(m_notifiers, r); }
bool CPaintManagerUI::RemoveNotifyReceiver(INotifyUI* r) { return RemoveItem(m_notifiers, r); }
bool CPaintManagerUI::AddWindowFilter(IMessageFilterUI* f) { return AddUnique(m_filters, f); }
bool CPaintManagerUI::RemoveWindowFilter(IMessageFilterUI* f) { return RemoveItem(m_filters, f); }
bool CPaintManagerUI::AddPreFilter(IMessageFilterUI* f) { return AddUnique(m_preFilters, f); }
bool CPaintManagerUI::RemovePreFilter(IMessageFilterUI* f) { return RemoveItem(m_preFilters, f); }
bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* t) { return AddUnique(m_translators, t); }
bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* t) { return RemoveItem(m_translators, t); }

// Fills in the sender, type and parameters; SendNotify adds the mouse position and timestamp.
void CPaintManagerUI::RaiseNotification(CControlUI* sender, const std::wstring& type, WPARAM wParam, LPARAM lParam,
                                        bool async) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    msg.ptMouse = m_lastMouse;
    msg.dwTimestamp = ::GetTickCount();
    // The message is copied onto the heap under the lock, because the caller's object may be gone
    // by delivery time. m_hwnd is read inside the same lock.
    if (async) {
        HWND hwnd;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_asyncNotify.push_back(std::make_unique<TNotifyUI>(msg));
            hwnd = m_hwnd;
        }
        // Make sure a message comes by to deliver it on the window's thread.
        if (hwnd) ::PostMessageW(hwnd, RunQueueMessage(), 0, 0);
        return;
    }
    DeliverNotification(msg);
}

// A sender's handler that returns true stops delivery: later handlers and all receivers are
// skipped, and true is returned.
bool CPaintManagerUI::DeliverNotification(TNotifyUI& msg) {
    if (msg.pSender) {
        // Copy: a handler may change the list.
        auto handlers = msg.pSender->OnNotify;
        for (auto& h : handlers)
            if (h && h(msg)) return true;
    }
    // Iterates over a copy. A receiver removed during delivery is skipped by the membership check,
    // and one added during delivery is not called this round.
    auto receivers = m_notifiers;
    for (INotifyUI* r : receivers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), r) == m_notifiers.end()) continue;
        r->Notify(msg);
    }
    return false;
}

// Only the UI thread drains the queue, one message at a time, with the lock released during
// delivery. When a handler consumes a message, the rest stay queued for the next call.
void CPaintManagerUI::DeliverAsyncNotifications(bool& consumed) {
    consumed = false;
    if (!IsUiThread()) return;
    for (;;) {
        std::unique_ptr<TNotifyUI> msg;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_asyncNotify.empty()) return;
            msg = std::move(m_asyncNotify.front());
            m_asyncNotify.pop_front();
        }
        if (DeliverNotification(*msg)) {
            consumed = true;
            return;
        }
    }
}

// ---- focus ---------------------------------------------------------------

void CPaintManagerUI::SetFocusControl(CControlUI* control, bool takeKeyboard) {
    // The keyboard is taken even before the no-change return, but only when the target differs
    // from the current focus.
    if (takeKeyboard && m_hwnd && ::GetFocus() != m_hwnd && control != m_focus) ::SetFocus(m_hwnd);
    if (control == m_focus) return;
    if (m_focus) {
        CControlUI* old = m_focus;
        old->SetFocusedFlag(false);
        SendEvent(old, UIEVENT_KILLFOCUS);
        m_focus = nullptr;
        // The killfocus notification is skipped if the KILLFOCUS event led to the old control
        // being reaped.
        if (IsLive(old)) RaiseNotification(old, L"killfocus");
    }
    // A control from another manager, or one that is hidden or disabled, cannot take focus. In
    // that case focus is left null after the old control is released.
    if (!control || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
    m_focus = control;
    control->SetFocusedFlag(true);
    SendEvent(control, UIEVENT_SETFOCUS);
    // A screen reader follows the focus of the window that has the keyboard.
    if (m_hwnd && ::GetFocus() == m_hwnd && IsLive(control)) NotifyAccessible(EVENT_OBJECT_FOCUS, control);
    RaiseNotification(control, L"setfocus");
}

void CPaintManagerUI::NoteKeyboardUse() {
    // Turns cues on only once and repaints just the focused control so its cue appears.
    if (m_focusCues) return;
    m_focusCues = true;
    if (m_focus) m_focus->Invalidate();
}

// Tab stops are the visible, enabled tab-stop controls in tree-walk order, and the search wraps at
// both ends. For example, with stops A, B and C, forward from C goes to A; backward with no
// focused stop goes to C.
bool CPaintManagerUI::SetNextTabControl(bool forward) {
    if (!m_root) return false;
    std::vector<CControlUI*> all;
    m_root->CollectTree(all);
    std::vector<CControlUI*> stops;
    for (CControlUI* c : all)
        if (c->IsTabStop() && c->IsVisible() && c->IsEnabled()) stops.push_back(c);
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), m_focus);
    CControlUI* next;
    if (it == stops.end()) next = forward ? stops.front() : stops.back();
    else if (forward) next = (it + 1 == stops.end()) ? stops.front() : *(it + 1);
    else next = (it == stops.begin()) ? stops.back() : *(it - 1);
    SetFocusControl(next);
    return true;
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, WPARAM wParam, LPARAM lParam, wchar_t key) {
    if (!control) return;
    TEventUI ev;
    ev.Type = type;
    ev.pSender = control;
    ev.dwTimestamp = ::GetTickCount();
    ev.ptMouse = m_lastMouse;
    ev.chKey = key;
    ev.wParam = wParam;
    ev.lParam = lParam;
    WORD keys = 0;
    // GetKeyState is negative while the key is down. Only Ctrl and Shift are reported.
    if (::GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    if (::GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    ev.wKeyState = keys;
    control->DoEvent(ev);
}

// ---- painting requests ------------------------------------------------------

bool CPaintManagerUI::AddPostPaint(CControlUI* control) {
    // Only live controls are accepted, so a reaped control cannot be added back.
    if (!control || !IsLive(control)) return false;
    return AddUnique(m_postPaint, control);
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* control) { return RemoveItem(m_postPaint, control); }

void CPaintManagerUI::Invalidate() {
    if (!m_hwnd) return;
    ::InvalidateRect(m_hwnd, nullptr, FALSE);
    if (m_layered) m_layeredDirty = true;
    // m_layeredPaintPosted keeps at most one layered-paint message pending, however many times
    // Invalidate is called.
    if (m_layered && !m_layeredPaintPosted) {
        // Windows painted with UpdateLayeredWindow do not always get WM_PAINT.
        m_layeredPaintPosted = true;
        ::PostMessageW(m_hwnd, LayeredPaintMessage(), 0, 0);
    }
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (!m_hwnd) return;
    // A layered window is redrawn as a whole frame, so a partial rectangle widens to the full
    // window.
    if (m_layered) { Invalidate(); return; }
    ::InvalidateRect(m_hwnd, &rc, FALSE);
}

void CPaintManagerUI::NeedUpdate() {
    m_needLayout = true;
    Invalidate();
}

// ---- thread marshalling -------------------------------------------------------

bool CPaintManagerUI::IsUiThread() const {
    // Before AttachWindow records a thread, every thread counts as the UI thread.
    return m_threadId == 0 || ::GetCurrentThreadId() == m_threadId;
}

void CPaintManagerUI::RunOnUiThread(std::function<void()> fn) { RunOnUiThread(nullptr, std::move(fn)); }

// From a worker thread the call is queued and the window is woken by a posted message. If no
// window is attached yet, the call waits for the next FlushUiQueue on the UI thread.
void CPaintManagerUI::RunOnUiThread(CControlUI* owner, std::function<void()> fn) {
    if (!fn) return;
    if (IsUiThread()) {
        // Earlier calls from workers go first, so the order stays the call order.
        FlushUiQueue();
        fn();
        return;
    }
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(QueuedCall{owner, std::move(fn)});
        hwnd = m_hwnd;
    }
    if (hwnd) ::PostMessageW(hwnd, RunQueueMessage(), 0, 0);
}

// The lock is released before each call runs, so a call may itself queue more work without
// blocking on the non-recursive mutex. Work queued this way runs in this same loop.
void CPaintManagerUI::FlushUiQueue() {
    if (!IsUiThread()) return;
    for (;;) {
        QueuedCall call;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty()) return;
            call = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A call whose owner control has been reaped is dropped without running.
        if (call.owner && !IsLive(call.owner)) continue;
        call.fn();
    }
}

} // namespace UiLib
