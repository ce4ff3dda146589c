/*
 * Starts a program through the desktop shell's automation object, which lives in the running
 * shell's process, and falls back to ShellExecuteW in this process when that object can't be
 * reached. DesktopShellDispatch walks from the shell's window list to its IShellDispatch2 and
 * leaves in a step string where the walk stopped. StartAsSignedInUser first checks that the file
 * exists, then tries one route or the other, and fills a ShellStartResult with the route, success,
 * a code and a log text built with HresultText.
 */
#include "sys/ShellStart.h"
#include "sys/Handles.h"

#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <cwchar>

namespace sys {
namespace {

// Gives "0x" and eight uppercase hex digits, e.g. E_FAIL becomes "0x80004005"; those ten
// characters and the terminator fit in 16.
std::wstring HresultText(HRESULT hr) {
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// A BSTR variant that frees itself.
struct TextVariant {
    // The BSTR takes the string's length, not a search for its terminator, and VariantClear in the
    // destructor frees it.
    explicit TextVariant(const std::wstring& text) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    ~TextVariant() { VariantClear(&v); }
    VARIANT v;
};

// The shell's automation object of the desktop: ShellWindows (the running
// shell's, never a copy in this process) -> the desktop's browser -> its view
// -> the view's automation object -> the shell's application object. *step
// names what failed.
HRESULT DesktopShellDispatch(ComPtr<IShellDispatch2>& out, const wchar_t** step) {
    ComPtr<IShellWindows> windows;
    *step = L"no shell windows";
    // CLSCTX_LOCAL_SERVER asks for the object in another process, the running shell's; when none
    // offers it the call fails and the direct route is taken.
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                  windows.put_void());
    if (FAILED(hr)) return hr;
    VARIANT empty;
    VariantInit(&empty);
    long window = 0;
    ComPtr<IDispatch> desktop;
    *step = L"no desktop window";
    hr = windows->FindWindowSW(&empty, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.put());
    // FindWindowSW may succeed with S_FALSE and no window; that case and a null dispatch both
    // return a failure code (E_FAIL), so the caller never sees success without a window.
    if (hr != S_OK || !desktop) return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IServiceProvider> services;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> background;
    ComPtr<IShellFolderViewDual> folderView;
    ComPtr<IDispatch> application;
    *step = L"no view of the desktop";
    // The chain stops at the first failing call, whose HRESULT is left in hr and returned; step
    // names the whole chain, not which of the six calls failed.
    if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, services.put_void())) ||
        FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void())) ||
        FAILED(hr = browser->QueryActiveShellView(view.put())) ||
        FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void())) ||
        FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.put_void())) ||
        FAILED(hr = folderView->get_Application(application.put())))
        return hr;
    *step = L"no shell application object";
    // out gets the interface only when this last query succeeds.
    return application->QueryInterface(IID_IShellDispatch2, out.put_void());
}

}  // namespace

ShellStartResult StartAsSignedInUser(const std::wstring& file, const std::wstring& parameters, const wchar_t* verb,
                                     int show) {
    ShellStartResult result;
    // Checked before any COM work, so a missing file reports the system's error (e.g. 2) and
    // neither route is tried; route keeps its default, Direct.
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        result.error = GetLastError();
        result.why = L"not found";
        return result;
    }
    ComPtr<IShellDispatch2> shell;
    const wchar_t* step = L"";
    // step starts empty and is read only on the direct route, where it names the stage that
    // failed.
    const HRESULT found = DesktopShellDispatch(shell, &step);
    if (SUCCEEDED(found)) {
        result.route = StartRoute::DesktopShell;
        // name is a raw BSTR freed by hand after the call; the variant arguments free themselves.
        BSTR name = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
        TextVariant args(parameters), folder(L""), operation(verb);
        VARIANT showCommand;
        VariantInit(&showCommand);
        showCommand.vt = VT_I4;
        showCommand.lVal = show;
        const HRESULT hr = shell->ShellExecute(name, args.v, folder.v, operation.v, showCommand);
        SysFreeString(name);
        // S_FALSE is how a shell says its own start failed.
        result.started = hr == S_OK;
        // The HRESULT itself is kept as the error: S_OK gives 0, S_FALSE gives 1.
        result.error = static_cast<unsigned long>(hr);
        result.why = L"through the desktop shell (" + HresultText(hr) + L")";
        return result;
    }
    // No shell to ask (none running, or one without a desktop): the start as it was.
    result.route = StartRoute::Direct;
    const HINSTANCE r = ShellExecuteW(nullptr, verb, file.c_str(), parameters.c_str(), nullptr, show);
    // ShellExecuteW's result above 32 means started; GetLastError is read right after it, before
    // anything else can change it.
    result.started = reinterpret_cast<intptr_t>(r) > 32;
    result.error = result.started ? 0 : GetLastError();
    // E.g. when no desktop window is found: "directly: no desktop window (0x80004005)".
    result.why = std::wstring(L"directly: ") + step + L" (" + HresultText(found) + L")";
    return result;
}

}  // namespace sys
