#pragma once
// A plain window that hands everything to its paint manager and records the
// notifications it receives: the framework's tests build their layouts in it.
#include "UiLib/UiLib.h"

#include <functional>
#include <string>
#include <vector>

namespace uilibtest {

using namespace UiLib;

struct Note {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam;
};

class Host : public CWindowWnd, public INotifyUI {
public:
    CPaintManagerUI pm;
    std::vector<Note> notes;

    ~Host() override {
        if (GetHWND()) ::DestroyWindow(GetHWND());
    }

    // Called for every notification after it was recorded.
    std::function<void(TNotifyUI&)> onNotify;

    bool Build(const char* xml, HWND owner = nullptr) {
        // Not activated: Wine would wait about 2 s for a window manager that Xvfb lacks.
        if (!Create(owner, L"uilib test", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 600, 400))
            return false;
        ::ShowWindow(GetHWND(), SW_SHOWNA);
        pm.AttachWindow(GetHWND());
        pm.AddNotifyReceiver(this);
        return Attach(xml);
    }

    bool Attach(const char* xml) {
        std::vector<uint8_t> bytes(xml, xml + std::char_traits<char>::length(xml));
        CDialogBuilder builder;
        CControlUI* root = builder.CreateFromBytes(bytes, nullptr, &pm);
        return root && pm.AttachRoot(root);
    }

    void Paint() {
        ::InvalidateRect(GetHWND(), nullptr, FALSE);
        ::UpdateWindow(GetHWND());
    }

    template <typename T = CControlUI>
    T* Find(const wchar_t* name) { return dynamic_cast<T*>(pm.FindControlByName(name)); }

    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(GetHWND(), msg, w, l); }

    int Count(const std::wstring& type) const {
        int n = 0;
        for (const Note& note : notes) n += note.type == type;
        return n;
    }

    void Notify(TNotifyUI& msg) override {
        notes.push_back(Note{msg.sType, msg.pSender ? msg.pSender->GetName() : L"", msg.wParam});
        if (onNotify) onNotify(msg);
    }

protected:
    const wchar_t* GetWindowClassName() const override { return L"UiLibTestHost"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        if (pm.HandleWindowMessage(msg, wParam, lParam, result)) return result;
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
};

} // namespace uilibtest
