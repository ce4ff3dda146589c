// What a screen reader reads of the setup's window, through MSAA from another
// process, as JSON lines on stdout. Commands come one per line on stdin:
//   tree            the client object and its children (AccessibleChildren)
//   do NAME         the default action of the child named NAME
//   hit X Y         the child at client point X,Y (accHitTest)
//   events          from now on, every WinEvent of the window (out of context)
//   hold            keep the client object
//   after           ask the kept object again (its window may be gone)
//   quit
// Every answer ends with a line {"done": "COMMAND"}.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT kCommand = WM_APP + 1;  // lParam: a new std::string
constexpr UINT kEndOfInput = WM_APP + 2;

IAccessible* g_held = nullptr;

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Hr(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"0x%08lX\"", static_cast<unsigned long>(hr));
    return buf;
}

VARIANT Child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring Take(BSTR s) {
    std::wstring text = s ? std::wstring(s, SysStringLen(s)) : std::wstring();
    SysFreeString(s);
    return text;
}

std::wstring Name(IAccessible* acc, LONG id) {
    BSTR s = nullptr;
    acc->get_accName(Child(id), &s);
    return Take(s);
}

// One element as a JSON object.
std::string Describe(IAccessible* acc, LONG id) {
    BSTR value = nullptr, action = nullptr;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    acc->get_accValue(Child(id), &value);
    acc->get_accDefaultAction(Child(id), &action);
    acc->get_accRole(Child(id), &role);
    acc->get_accState(Child(id), &state);
    LONG x = 0, y = 0, w = 0, h = 0;
    acc->accLocation(&x, &y, &w, &h, Child(id));
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "\"id\": %ld, \"role\": %ld, \"state\": %ld, \"location\": [%ld, %ld, %ld, %ld]",
                  id, role.vt == VT_I4 ? role.lVal : -1, state.vt == VT_I4 ? state.lVal : -1, x, y, w, h);
    return std::string("{") + numbers + ", \"name\": " + Json(Name(acc, id)) + ", \"value\": " + Json(Take(value)) +
           ", \"action\": " + Json(Take(action)) + "}";
}

HWND SetupWindow() { return FindWindowW(L"SetupMainFrame", nullptr); }

IAccessible* Client(HWND hwnd) {
    IAccessible* acc = nullptr;
    if (hwnd) AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&acc));
    return acc;
}

std::vector<LONG> ChildIds(IAccessible* acc, HRESULT& hr) {
    LONG count = 0;
    std::vector<LONG> ids;
    hr = acc->get_accChildCount(&count);
    if (FAILED(hr) || count <= 0) return ids;
    std::vector<VARIANT> children(static_cast<size_t>(count));
    LONG got = 0;
    hr = AccessibleChildren(acc, 0, count, children.data(), &got);
    for (LONG i = 0; i < got; ++i) {
        if (children[static_cast<size_t>(i)].vt == VT_I4) ids.push_back(children[static_cast<size_t>(i)].lVal);
        VariantClear(&children[static_cast<size_t>(i)]);
    }
    return ids;
}

void Tree() {
    IAccessible* acc = Client(SetupWindow());
    if (!acc) return Print("{\"error\": \"no accessible object for the setup's window\"}");
    HRESULT hr;
    std::vector<LONG> ids = ChildIds(acc, hr);
    std::string line = "{\"tree\": " + Describe(acc, CHILDID_SELF) + ", \"children_hr\": " + Hr(hr) +
                       ", \"children\": [";
    for (size_t i = 0; i < ids.size(); ++i) line += (i ? ", " : "") + Describe(acc, ids[i]);
    VARIANT focus;
    VariantInit(&focus);
    acc->get_accFocus(&focus);
    line += "], \"focus\": " + std::to_string(focus.vt == VT_I4 ? focus.lVal : -1) + "}";
    VariantClear(&focus);
    acc->Release();
    Print(line);
}

void DefaultAction(const std::wstring& name) {
    IAccessible* acc = Client(SetupWindow());
    if (!acc) return Print("{\"error\": \"no accessible object for the setup's window\"}");
    HRESULT hr = E_INVALIDARG;
    HRESULT listed;
    for (LONG id : ChildIds(acc, listed))
        if (Name(acc, id) == name) hr = acc->accDoDefaultAction(Child(id));
    acc->Release();
    Print("{\"do\": " + Json(name) + ", \"hr\": " + Hr(hr) + "}");
}

void HitTest(LONG x, LONG y) {
    HWND hwnd = SetupWindow();
    IAccessible* acc = Client(hwnd);
    if (!acc) return Print("{\"error\": \"no accessible object for the setup's window\"}");
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    VARIANT hit;
    VariantInit(&hit);
    HRESULT hr = acc->accHitTest(pt.x, pt.y, &hit);
    LONG id = hit.vt == VT_I4 ? hit.lVal : -1;
    VariantClear(&hit);
    Print("{\"hit\": " + std::to_string(id) + ", \"hr\": " + Hr(hr) + ", \"name\": " +
          Json(id >= 0 ? Name(acc, id) : L"") + "}");
    acc->Release();
}

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD time) {
    if (hwnd != SetupWindow() || object != OBJID_CLIENT) return;
    std::string line = "{\"event\": " + std::to_string(event) + ", \"child\": " + std::to_string(child) +
                       ", \"time\": " + std::to_string(time);
    IAccessible* acc = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &acc,
                                            &which)) && acc) {
        BSTR value = nullptr;
        acc->get_accValue(which, &value);
        line += ", \"name\": " + Json(which.vt == VT_I4 ? Name(acc, which.lVal) : L"") + ", \"value\": " +
                Json(Take(value));
        acc->Release();
    }
    Print(line + "}");
}

void Events() {
    DWORD pid = 0;
    GetWindowThreadProcessId(SetupWindow(), &pid);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_END, nullptr, OnEvent, pid, 0,
                                         WINEVENT_OUTOFCONTEXT);
    Print(std::string("{\"events\": ") + (hook ? "true" : "false") + "}");
}

void After() {
    if (!g_held) return Print("{\"error\": \"nothing held\"}");
    LONG count = -1;
    HRESULT countHr = g_held->get_accChildCount(&count);
    BSTR name = nullptr;
    HRESULT nameHr = g_held->get_accName(Child(1), &name);
    SysFreeString(name);
    Print("{\"after\": {\"count_hr\": " + Hr(countHr) + ", \"name_hr\": " + Hr(nameHr) + "}}");
}

void Run(const std::string& command) {
    std::wstring arg;
    size_t blank = command.find(' ');
    if (blank != std::string::npos) {
        std::string rest = command.substr(blank + 1);
        int n = MultiByteToWideChar(CP_UTF8, 0, rest.c_str(), -1, nullptr, 0);
        arg.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
        if (n > 1) MultiByteToWideChar(CP_UTF8, 0, rest.c_str(), -1, &arg[0], n);
    }
    const std::string verb = command.substr(0, blank);
    if (verb == "tree") Tree();
    else if (verb == "do") DefaultAction(arg);
    else if (verb == "hit") {
        long x = 0, y = 0;
        std::swscanf(arg.c_str(), L"%ld %ld", &x, &y);
        HitTest(x, y);
    } else if (verb == "events") Events();
    else if (verb == "hold") {
        g_held = Client(SetupWindow());
        Print(std::string("{\"held\": ") + (g_held ? "true" : "false") + "}");
    } else if (verb == "after") After();
    else Print("{\"error\": " + Json(std::wstring(verb.begin(), verb.end())) + "}");
    Print("{\"done\": " + Json(std::wstring(verb.begin(), verb.end())) + "}");
}

// Lines from stdin to the main thread, which pumps the events' messages.
DWORD WINAPI ReadInput(void* mainThread) {
    const DWORD thread = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(mainThread));
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buf[256];
    DWORD got = 0;
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
        pending.append(buf, got);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            PostThreadMessageW(thread, kCommand, 0, reinterpret_cast<LPARAM>(new std::string(line)));
        }
    }
    PostThreadMessageW(thread, kEndOfInput, 0, 0);
    return 0;
}

}  // namespace

int main() {
    CoInitialize(nullptr);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before the reader posts
    const auto self = reinterpret_cast<void*>(static_cast<UINT_PTR>(GetCurrentThreadId()));
    CloseHandle(CreateThread(nullptr, 0, ReadInput, self, 0, nullptr));
    Print("{\"ready\": true}");
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kCommand) {
            std::string* command = reinterpret_cast<std::string*>(msg.lParam);
            const bool quit = *command == "quit";
            if (!quit) Run(*command);
            delete command;
            if (quit) break;
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == kEndOfInput) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (g_held) g_held->Release();
    CoUninitialize();
    return 0;
}
