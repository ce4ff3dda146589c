#pragma once
#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

namespace UiLib {

class CControlUI;
class CPaintManagerUI;

// What a screen reader reads of a skinned window: its client area as an MSAA
// object whose children are the visible controls that have a role, in the
// order of the tree, which is also the Tab order. Each child is a simple
// element, named by its child id (CPaintManagerUI::AccessibleId). The object
// lives as long as clients hold it; once its window is gone every call fails
// with CO_E_OBJNOTCONNECTED.
class CAccessibleUI : public IAccessible, public IEnumVARIANT {
public:
    explicit CAccessibleUI(CPaintManagerUI* manager); // the manager holds the first reference
    CAccessibleUI(const CAccessibleUI&) = delete;
    CAccessibleUI& operator=(const CAccessibleUI&) = delete;

    // The answer to WM_GETOBJECT for the client.
    LRESULT Answer(WPARAM wParam);
    // The window ends: no more answers, other processes are cut off, and the
    // manager's reference goes.
    void Disconnect();
    // What a posted default action (the message's wParam is the child id) does.
    static void RunDefaultAction(CPaintManagerUI* manager, LONG id);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: no type information; clients call the interface directly.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    // IAccessible
    STDMETHODIMP get_accParent(IDispatch** parent) override;
    STDMETHODIMP get_accChildCount(LONG* count) override;
    STDMETHODIMP get_accChild(VARIANT child, IDispatch** out) override;
    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override;
    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override;
    STDMETHODIMP get_accDescription(VARIANT child, BSTR* text) override;
    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override;
    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override;
    STDMETHODIMP get_accHelp(VARIANT child, BSTR* text) override;
    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override;
    STDMETHODIMP get_accKeyboardShortcut(VARIANT child, BSTR* text) override;
    STDMETHODIMP get_accFocus(VARIANT* child) override;
    STDMETHODIMP get_accSelection(VARIANT* children) override;
    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* text) override;
    STDMETHODIMP accSelect(LONG flags, VARIANT child) override;
    STDMETHODIMP accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override;
    STDMETHODIMP accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
    STDMETHODIMP accHitTest(LONG x, LONG y, VARIANT* child) override;
    STDMETHODIMP accDoDefaultAction(VARIANT child) override;
    STDMETHODIMP put_accName(VARIANT, BSTR) override;
    STDMETHODIMP put_accValue(VARIANT, BSTR) override;

    // IEnumVARIANT: the children's ids, as AccessibleChildren asks for them.
    STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumVARIANT** out) override;

private:
    virtual ~CAccessibleUI();
    // The control a child id names (null for the client itself), or an error.
    HRESULT Find(const VARIANT& child, CControlUI** control) const;
    // A control's text through one of its getters; the client itself has none.
    HRESULT ControlText(const VARIANT& child, BSTR* out, std::wstring (CControlUI::*text)() const) const;
    std::vector<LONG> ChildIds() const;
    HWND Window() const;

    LONG m_refs = 1;
    CPaintManagerUI* m_manager;
    std::vector<LONG> m_enumIds;
    size_t m_enumAt = 0;
};

} // namespace UiLib
