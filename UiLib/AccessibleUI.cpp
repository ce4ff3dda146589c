/*
 * Serves a skinned window's client area to accessibility clients through MSAA. CAccessibleUI
 * answers WM_GETOBJECT, and each IAccessible call first resolves its child id through Find, which
 * gives either a control of the paint manager or null for the client itself. The call then reads
 * that control's accessibility getters. Child ids come from ChildIds, a pre-order walk of the
 * control tree that keeps only visible controls with a nonzero role. Lifetime follows COM
 * reference counts; after Disconnect clears the manager pointer, calls report
 * CO_E_OBJNOTCONNECTED. Default actions are posted to the window and carried out by
 * RunDefaultAction when the message is handled.
 */
#include "UiLib/AccessibleUI.h"
#include "UiLib/ControlUI.h"
#include "UiLib/PaintManagerShared.h"
#include "UiLib/PaintManagerUI.h"

#include <algorithm>
#include <string>

namespace UiLib {

namespace {

// The single test for being a child. It is used to pick ids in ChildIds, the focused child in
// get_accFocus and the hit in accHitTest.
bool Exposed(const CControlUI* c) { return c && c->IsVisible() && c->GetAccRole() != 0; }

// A text for a client: S_FALSE and no string when there is none.
HRESULT Text(const std::wstring& text, BSTR* out) {
    // Empty text gives a null BSTR and S_FALSE, which clients read as no value. A failed
    // allocation for non-empty text leaves *out null and gives E_OUTOFMEMORY.
    if (!out) return E_INVALIDARG;
    *out = text.empty() ? nullptr : ::SysAllocString(text.c_str());
    if (text.empty()) return S_FALSE;
    return *out ? S_OK : E_OUTOFMEMORY;
}

// VariantInit clears the variant before it is tagged as a 32-bit integer, so callers may pass an
// uninitialised output. The same tagging carries child ids, roles and state bits.
void SetId(VARIANT* v, LONG id) {
    ::VariantInit(v);
    v->vt = VT_I4;
    v->lVal = id;
}

// A copy of the children's ids that outlives the object it came from.
class ChildEnum : public IEnumVARIANT {
public:
    // The enumerator owns its ids, and m_at starts where the source stood, so a clone continues
    // from the same position.
    ChildEnum(std::vector<LONG> ids, size_t at) : m_ids(std::move(ids)), m_at(at) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = (riid == IID_IUnknown || riid == IID_IEnumVARIANT) ? static_cast<IEnumVARIANT*>(this) : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the creator and reaching zero deletes the object. The destructor
    // is private, so lifetime must go through Release.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = ::InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        return NextIds(m_ids, m_at, count, out, fetched);
    }
    STDMETHODIMP Skip(ULONG count) override { return SkipIds(m_ids, m_at, count); }
    STDMETHODIMP Reset() override { m_at = 0; return S_OK; }
    // The clone copies ids and position, so advancing it leaves this enumerator where it was; it
    // is returned holding its initial reference.
    STDMETHODIMP Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        *out = new ChildEnum(m_ids, m_at);
        return S_OK;
    }

    // Copies up to count ids from position at into out and advances at. Example: with 5 ids, at=3
    // and count=4, it fills 2 variants, sets *fetched to 2 and returns S_FALSE because fewer were
    // given than asked.
    static HRESULT NextIds(const std::vector<LONG>& ids, size_t& at, ULONG count, VARIANT* out, ULONG* fetched) {
        if (!out) return E_POINTER;
        ULONG n = 0;
        for (; n < count && at < ids.size(); ++n) SetId(&out[n], ids[at++]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // Clamps the position at the end of the list. Example: with 5 ids and at=3, Skip(2) lands at 5
    // and returns S_FALSE, while Skip(1) lands at 4 and returns S_OK; a zero count returns S_OK
    // even at the end.
    static HRESULT SkipIds(const std::vector<LONG>& ids, size_t& at, ULONG count) {
        at = std::min<size_t>(ids.size(), at + count);
        return at < ids.size() || count == 0 ? S_OK : S_FALSE;
    }

private:
    virtual ~ChildEnum() = default;
    LONG m_refs = 1;
    std::vector<LONG> m_ids;
    size_t m_at;
};

} // namespace

// m_refs starts at 1, and that reference belongs to the manager until Disconnect.
CAccessibleUI::CAccessibleUI(CPaintManagerUI* manager) : m_manager(manager) {}

CAccessibleUI::~CAccessibleUI() = default;

LRESULT CAccessibleUI::Answer(WPARAM wParam) {
    return ::LresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(this));
}

// Order matters here. Clearing m_manager first makes later calls fail with CO_E_OBJNOTCONNECTED,
// and CoDisconnectObject cuts off proxies held by other processes. The final Release may delete
// the object, so nothing may touch members after it.
void CAccessibleUI::Disconnect() {
    m_manager = nullptr;
    ::CoDisconnectObject(static_cast<IAccessible*>(this), 0);
    Release();
}

// Null once disconnected, and IsWindow treats a null handle as no window.
HWND CAccessibleUI::Window() const { return m_manager ? m_manager->GetPaintWindow() : nullptr; }

// An id is a control's position in the CollectTree list plus one, so no child gets CHILDID_SELF
// (0). Hidden or roleless controls are skipped, leaving gaps: a roleless root at position 0 and a
// button at position 1 give the single id 2.
std::vector<LONG> CAccessibleUI::ChildIds() const {
    std::vector<LONG> ids;
    if (!m_manager || !m_manager->GetRoot()) return ids;
    std::vector<CControlUI*> all;
    m_manager->GetRoot()->CollectTree(all);
    for (size_t i = 0; i < all.size(); ++i)
        if (Exposed(all[i])) ids.push_back(static_cast<LONG>(i) + 1);
    return ids;
}

// Every per-child call goes through here. It fails when the manager or window is gone, rejects
// non-integer variants, and maps CHILDID_SELF to S_OK with a null control. Any other id goes to
// the manager, and an id naming nothing or a roleless control is rejected.
HRESULT CAccessibleUI::Find(const VARIANT& child, CControlUI** control) const {
    *control = nullptr;
    if (!m_manager || !::IsWindow(Window())) return CO_E_OBJNOTCONNECTED;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) return S_OK;
    CControlUI* c = m_manager->AccessibleControl(child.lVal);
    if (!c || c->GetAccRole() == 0) return E_INVALIDARG;
    *control = c;
    return S_OK;
}

// This runs when the posted message arrives, and the control may have been hidden, disabled or
// removed since, so the checks are repeated here.
void CAccessibleUI::RunDefaultAction(CPaintManagerUI* manager, LONG id) {
    CControlUI* c = manager->AccessibleControl(id);
    if (!c || !c->IsVisible() || !c->IsEnabled()) return;
    // As a click: the control takes the focus, then acts.
    manager->SetFocusControl(c);
    // Setting the focus can run code that changes the tree, so the control is activated only if
    // the id still names the same control.
    if (manager->AccessibleControl(id) == c) c->Activate();
}

// ---- IUnknown and IDispatch -----------------------------------------------------

STDMETHODIMP CAccessibleUI::QueryInterface(REFIID riid, void** out) {
    // Both interfaces share one reference count, so a client holding only the IEnumVARIANT keeps
    // the whole object alive.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible)
        *out = static_cast<IAccessible*>(this);
    else if (riid == IID_IEnumVARIANT)
        *out = static_cast<IEnumVARIANT*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CAccessibleUI::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CAccessibleUI::Release() {
    const LONG left = ::InterlockedDecrement(&m_refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// With no type info and GetTypeInfo, GetIDsOfNames and Invoke returning E_NOTIMPL, late-bound
// callers get nothing; MSAA clients call the vtable methods directly.
STDMETHODIMP CAccessibleUI::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CAccessibleUI::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CAccessibleUI::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

STDMETHODIMP CAccessibleUI::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// ---- IAccessible ------------------------------------------------------------------

STDMETHODIMP CAccessibleUI::get_accParent(IDispatch** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!m_manager || !::IsWindow(Window())) return CO_E_OBJNOTCONNECTED;
    // The parent is the system's standard object for the window itself (OBJID_WINDOW), which links
    // this client into the rest of the window's tree.
    return ::AccessibleObjectFromWindow(Window(), static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                        reinterpret_cast<void**>(parent));
}

STDMETHODIMP CAccessibleUI::get_accChildCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = 0;
    if (!m_manager || !::IsWindow(Window())) return CO_E_OBJNOTCONNECTED;
    *count = static_cast<LONG>(ChildIds().size());
    return S_OK;
}

STDMETHODIMP CAccessibleUI::get_accChild(VARIANT child, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    // Children are simple elements without an IDispatch of their own. A valid child therefore
    // gives S_FALSE and null, and clients then ask this object with the id. The client itself
    // (null c) is not its own child and is rejected.
    return c ? S_FALSE : E_INVALIDARG; // the children are simple elements
}

STDMETHODIMP CAccessibleUI::get_accName(VARIANT child, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    // The client itself is named by the window title, read into a 256-character buffer, so a
    // longer title is cut. An empty title gives S_FALSE.
    if (c) return Text(c->GetAccName(), name);
    wchar_t title[256] = {0};
    ::GetWindowTextW(Window(), title, 256);
    return Text(title, name);
}

// A member-function pointer picks the control's getter. The client itself always yields an empty
// string, hence S_FALSE.
HRESULT CAccessibleUI::ControlText(const VARIANT& child, BSTR* out, std::wstring (CControlUI::*text)() const) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    return Text(c ? (c->*text)() : std::wstring(), out);
}

STDMETHODIMP CAccessibleUI::get_accValue(VARIANT child, BSTR* value) {
    return ControlText(child, value, &CControlUI::GetAccValue);
}

STDMETHODIMP CAccessibleUI::get_accDescription(VARIANT child, BSTR* text) { return get_accHelp(child, text); }

// No help texts exist. Once the id checks out, every target answers S_FALSE with a null string.
STDMETHODIMP CAccessibleUI::get_accHelp(VARIANT child, BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    return FAILED(hr) ? hr : S_FALSE;
}

STDMETHODIMP CAccessibleUI::get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) {
    if (!file || !topic) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    return FAILED(hr) ? hr : S_FALSE;
}

STDMETHODIMP CAccessibleUI::get_accRole(VARIANT child, VARIANT* role) {
    if (!role) return E_POINTER;
    ::VariantInit(role);
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    // The client itself reports ROLE_SYSTEM_CLIENT.
    SetId(role, c ? c->GetAccRole() : ROLE_SYSTEM_CLIENT);
    return S_OK;
}

STDMETHODIMP CAccessibleUI::get_accState(VARIANT child, VARIANT* state) {
    if (!state) return E_POINTER;
    ::VariantInit(state);
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    LONG bits;
    if (c) {
        bits = static_cast<LONG>(c->GetAccState());
    } else {
        // The client's state is computed. It is always focusable. It is focused only when the
        // window has keyboard focus and no inner control holds it, because otherwise that control
        // is the focused child. It is invisible when the window is.
        bits = STATE_SYSTEM_FOCUSABLE;
        if (::GetFocus() == Window() && !m_manager->GetFocusControl()) bits |= STATE_SYSTEM_FOCUSED;
        if (!::IsWindowVisible(Window())) bits |= STATE_SYSTEM_INVISIBLE;
    }
    SetId(state, bits);
    return S_OK;
}

STDMETHODIMP CAccessibleUI::get_accKeyboardShortcut(VARIANT child, BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    // No shortcut means S_FALSE. Otherwise the shortcut follows the fixed prefix Alt+.
    if (!c || !c->GetShortcut()) return S_FALSE;
    return Text(std::wstring(L"Alt+") + c->GetShortcut(), text);
}

STDMETHODIMP CAccessibleUI::get_accFocus(VARIANT* child) {
    if (!child) return E_POINTER;
    ::VariantInit(child);
    if (!m_manager || !::IsWindow(Window())) return CO_E_OBJNOTCONNECTED;
    // When another window has the keyboard focus, nothing here is focused: the result is S_FALSE
    // with VT_EMPTY. Otherwise it is the focused control's id, or CHILDID_SELF when no exposed
    // control holds the focus.
    if (::GetFocus() != Window()) return S_FALSE;
    CControlUI* focus = m_manager->GetFocusControl();
    SetId(child, Exposed(focus) ? m_manager->AccessibleId(focus) : CHILDID_SELF);
    return S_OK;
}

STDMETHODIMP CAccessibleUI::get_accSelection(VARIANT* children) {
    if (!children) return E_POINTER;
    ::VariantInit(children);
    // Nothing here is ever selected. While connected, the answer is S_FALSE with VT_EMPTY.
    return m_manager && ::IsWindow(Window()) ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

STDMETHODIMP CAccessibleUI::get_accDefaultAction(VARIANT child, BSTR* text) {
    return ControlText(child, text, &CControlUI::GetAccDefaultAction);
}

STDMETHODIMP CAccessibleUI::accSelect(LONG flags, VARIANT child) {
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    // Only SELFLAG_TAKEFOCUS on a child is accepted. The result reports whether the control ended
    // up focused, and S_FALSE means it did not.
    if (!c || flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
    m_manager->SetFocusControl(c);
    return c->IsFocused() ? S_OK : S_FALSE;
}

STDMETHODIMP CAccessibleUI::accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    RECT rc;
    if (c) {
        // A hidden control has no location and answers S_FALSE with all zeros. Control positions
        // and the client rectangle are in client coordinates. MapWindowPoints moves both corners
        // of the RECT to the screen.
        if (!c->IsVisible()) return S_FALSE;
        rc = c->GetPos();
    } else {
        ::GetClientRect(Window(), &rc);
    }
    ::MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&rc), 2);
    *left = rc.left;
    *top = rc.top;
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
    return S_OK;
}

STDMETHODIMP CAccessibleUI::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    if (!end) return E_POINTER;
    ::VariantInit(end);
    CControlUI* c;
    HRESULT hr = Find(start, &c);
    if (FAILED(hr)) return hr;
    const std::vector<LONG> ids = ChildIds();
    if (ids.empty()) return S_FALSE;
    // From the client, only the first and last child are answered; its siblings are left to the
    // system.
    if (!c) {
        if (direction == NAVDIR_FIRSTCHILD) SetId(end, ids.front());
        else if (direction == NAVDIR_LASTCHILD) SetId(end, ids.back());
        else return S_FALSE; // the client's neighbours are the system's to tell
        return S_OK;
    }
    auto at = std::find(ids.begin(), ids.end(), start.lVal);
    if (at == ids.end()) return S_FALSE;
    // The spatial directions follow tree order, the same as next and previous. Example: with ids
    // {2,5,7}, NEXT from 5 gives 7 and LEFT gives 2. NEXT from 7, or any move from an id no longer
    // listed (now hidden), gives S_FALSE.
    if ((direction == NAVDIR_NEXT || direction == NAVDIR_DOWN || direction == NAVDIR_RIGHT) && at + 1 != ids.end())
        SetId(end, *(at + 1));
    else if ((direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP || direction == NAVDIR_LEFT) && at != ids.begin())
        SetId(end, *(at - 1));
    else
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CAccessibleUI::accHitTest(LONG x, LONG y, VARIANT* child) {
    if (!child) return E_POINTER;
    ::VariantInit(child);
    if (!m_manager || !::IsWindow(Window())) return CO_E_OBJNOTCONNECTED;
    POINT pt{x, y};
    ::ScreenToClient(Window(), &pt);
    RECT client;
    ::GetClientRect(Window(), &client);
    // Points outside the client area give S_FALSE with VT_EMPTY.
    if (!::PtInRect(&client, pt)) return S_FALSE;
    // The control under the point, or the nearest one around it that a reader sees.
    CControlUI* c = m_manager->FindControlAt(pt);
    while (c && !Exposed(c)) c = c->GetParent();
    // Because of the walk up, a point on a roleless child reports its nearest exposed ancestor. If
    // there is none, the answer is the client itself.
    SetId(child, c ? m_manager->AccessibleId(c) : CHILDID_SELF);
    return S_OK;
}

STDMETHODIMP CAccessibleUI::accDoDefaultAction(VARIANT child) {
    CControlUI* c;
    HRESULT hr = Find(child, &c);
    if (FAILED(hr)) return hr;
    // DISP_E_MEMBERNOTFOUND means there is no action here: the client itself, a control with empty
    // action text, or a hidden one. A disabled control gives E_FAIL.
    if (!c || c->GetAccDefaultAction().empty() || !c->IsVisible()) return DISP_E_MEMBERNOTFOUND;
    if (!c->IsEnabled()) return E_FAIL;
    // Posted: the client's call returns before whatever the press starts
    // (a message box waits for the user).
    return ::PostMessageW(Window(), AccessibleActionMessage(), static_cast<WPARAM>(child.lVal), 0) ? S_OK : E_FAIL;
}

// Names and values cannot be set through accessibility.
STDMETHODIMP CAccessibleUI::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CAccessibleUI::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

// ---- IEnumVARIANT ------------------------------------------------------------------

STDMETHODIMP CAccessibleUI::Next(ULONG count, VARIANT* out, ULONG* fetched) {
    // *fetched is zeroed before any check, so a disconnected call reports nothing fetched. Next
    // walks the list taken by the last Reset.
    if (fetched) *fetched = 0;
    if (!m_manager) return CO_E_OBJNOTCONNECTED;
    return ChildEnum::NextIds(m_enumIds, m_enumAt, count, out, fetched);
}

STDMETHODIMP CAccessibleUI::Skip(ULONG count) {
    if (!m_manager) return CO_E_OBJNOTCONNECTED;
    return ChildEnum::SkipIds(m_enumIds, m_enumAt, count);
}

// The only place the object's own enumeration list is refreshed, so the ids from Next reflect the
// tree as of the last Reset.
STDMETHODIMP CAccessibleUI::Reset() {
    if (!m_manager) return CO_E_OBJNOTCONNECTED;
    m_enumIds = ChildIds();
    m_enumAt = 0;
    return S_OK;
}

STDMETHODIMP CAccessibleUI::Clone(IEnumVARIANT** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_manager) return CO_E_OBJNOTCONNECTED;
    *out = new ChildEnum(m_enumIds, m_enumAt);
    return S_OK;
}

} // namespace UiLib
