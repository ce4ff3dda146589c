#include "UiLib/UiLib.h"
#include "GdiProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace UiLib;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="600,400" caption="0,0,0,247">
  <Font name="Tahoma" size="12" default="true" />
  <VerticalLayout name="root">
    <HorizontalLayout name="band1" width="600" hight="247">
      <Button name="btn" float="true" pos="10,10,110,40"
              normalimage="file=&apos;Btn_Min.png&apos; source=&apos;0,0,24,24&apos;" />
      <Label name="dup" float="true" pos="200,10,300,40" text="first" />
      <Label name="dup" float="true" pos="300,10,400,40" text="second" />
      <Progress name="bar" float="true" pos="10,60,110,70" />
    </HorizontalLayout>
    <HorizontalLayout name="band2" height="153" width="600">
      <TabLayout name="tabs" selectedid="0">
        <HorizontalLayout name="page0">
          <Button name="b0" float="true" pos="10,10,60,40" shortcut="i" />
          <CheckBox name="chk" float="true" pos="100,10,200,30" />
        </HorizontalLayout>
        <HorizontalLayout name="page1">
          <Button name="b1" float="true" pos="10,10,60,40" />
        </HorizontalLayout>
      </TabLayout>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

struct Note {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam;
};

// A plain window that hands everything to its paint manager and records
// the notifications it receives.
class Host : public CWindowWnd, public INotifyUI {
public:
    CPaintManagerUI pm;
    std::vector<Note> notes;

    ~Host() override {
        if (GetHWND()) ::DestroyWindow(GetHWND());
    }

    bool Build(const char* xml = kLayout) {
        // Not activated: Wine would wait about 2 s for a window manager that Xvfb lacks.
        if (!Create(nullptr, L"uilib test", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 600, 400))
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
    }

protected:
    const wchar_t* GetWindowClassName() const override { return L"UiLibTestHost"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        if (pm.HandleWindowMessage(msg, wParam, lParam, result)) return result;
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
};

class PaintManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Build());
        host.Paint();
        host.notes.clear();
    }
    Host host;
};

bool Same(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

TEST_F(PaintManagerTest, LayoutOfBandsFloatsAndTabPages) {
    // The first band has no valid height and takes what the second leaves.
    EXPECT_TRUE(Same(host.Find(L"band1")->GetPos(), RECT{0, 0, 600, 247}));
    EXPECT_TRUE(Same(host.Find(L"band2")->GetPos(), RECT{0, 247, 600, 400}));
    EXPECT_TRUE(Same(host.Find(L"btn")->GetPos(), RECT{10, 10, 110, 40}));
    EXPECT_TRUE(Same(host.Find(L"b0")->GetPos(), RECT{10, 257, 60, 287}));
    RECT capture = host.pm.GetCaptionRect();
    EXPECT_EQ(capture.bottom, 247);
    EXPECT_EQ(host.pm.GetInitSize().cx, 600);

    // The XML entity reaches the control as a plain apostrophe.
    EXPECT_EQ(host.Find<CButtonUI>(L"btn")->GetNormalImage(), L"file='Btn_Min.png' source='0,0,24,24'");

    // A later control with the same name wins.
    EXPECT_EQ(host.Find(L"dup")->GetText(), L"second");

    // Page 0 shows, page 1 is hidden until selected.
    POINT pt{35, 272};
    EXPECT_EQ(host.pm.FindControlAt(pt), host.Find(L"b0"));
    EXPECT_FALSE(host.Find(L"b1")->IsVisible());
    host.Find<CTabLayoutUI>(L"tabs")->SelectItem(1);
    host.Paint();
    CControlUI* hit = host.pm.FindControlAt(pt);
    EXPECT_EQ(hit ? hit->GetName() : L"none", L"b1");
    EXPECT_FALSE(host.Find(L"b0")->IsVisible());
    EXPECT_EQ(host.Find<CTabLayoutUI>(L"tabs")->GetCurSel(), 1);
}

TEST_F(PaintManagerTest, WindowInitOncePerAttachedTree) {
    Host fresh;
    ASSERT_TRUE(fresh.Build());
    EXPECT_EQ(fresh.Count(L"windowinit"), 0);
    fresh.Paint();
    fresh.Paint();
    ASSERT_EQ(fresh.Count(L"windowinit"), 1);
    EXPECT_EQ(fresh.notes.front().type, L"windowinit"); // before anything else
    EXPECT_EQ(fresh.notes.front().sender, L"root");

    ASSERT_TRUE(fresh.Attach(R"(<Window><VerticalLayout name="second" /></Window>)"));
    fresh.Paint();
    fresh.Paint();
    EXPECT_EQ(fresh.Count(L"windowinit"), 2);
    std::wstring secondSender;
    for (const Note& n : fresh.notes)
        if (n.type == L"windowinit") secondSender = n.sender;
    EXPECT_EQ(secondSender, L"second");
    EXPECT_EQ(fresh.pm.FindControlByName(L"btn"), nullptr);
}

TEST_F(PaintManagerTest, ClickOnlyWhenReleasedOverThePressedButton) {
    struct Case { POINT down, up; int clicks; };
    const Case cases[] = {
        {{20, 20}, {30, 25}, 1},   // inside, inside
        {{20, 20}, {300, 200}, 0}, // pressed, released elsewhere
        {{300, 200}, {20, 20}, 0}, // pressed elsewhere, released on it
    };
    for (const Case& c : cases) {
        host.notes.clear();
        host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(c.down.x, c.down.y));
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.down.x, c.down.y));
        host.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.up.x, c.up.y));
        host.Send(WM_LBUTTONUP, 0, MAKELPARAM(c.up.x, c.up.y));
        EXPECT_EQ(host.Count(L"click"), c.clicks) << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
        EXPECT_EQ(host.pm.GetCapturedControl(), nullptr);
    }
}

TEST_F(PaintManagerTest, ButtonStatesFollowTheMouse) {
    auto* btn = host.Find<CButtonUI>(L"btn");
    host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    EXPECT_TRUE(btn->IsHot());
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_TRUE(btn->IsPushed());
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    EXPECT_FALSE(btn->IsPushed()); // dragged off: shown released
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(21, 21));
    EXPECT_TRUE(btn->IsPushed());
    host.Send(WM_LBUTTONUP, 0, MAKELPARAM(21, 21));
    EXPECT_FALSE(btn->IsPushed());
    host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    EXPECT_FALSE(btn->IsHot());
}

TEST_F(PaintManagerTest, CheckBoxTogglesAndReportsChangeThenClick) {
    auto* chk = host.Find<CCheckBoxUI>(L"chk");
    ASSERT_NE(chk, nullptr);
    EXPECT_FALSE(chk->GetCheck());
    for (bool expected : {true, false}) {
        host.notes.clear();
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 267));
        host.Send(WM_LBUTTONUP, 0, MAKELPARAM(150, 267));
        EXPECT_EQ(chk->GetCheck(), expected);
        std::vector<std::wstring> types;
        for (const Note& n : host.notes)
            if (n.type == L"selectchanged" || n.type == L"click") types.push_back(n.type + L":" + n.sender);
        EXPECT_EQ(types, (std::vector<std::wstring>{L"selectchanged:chk", L"click:chk"}));
    }
    host.notes.clear();
    chk->SetCheck(true);
    EXPECT_TRUE(chk->GetCheck());
    EXPECT_EQ(host.Count(L"selectchanged"), 1);
    EXPECT_EQ(host.Count(L"click"), 0);
}

TEST_F(PaintManagerTest, ControlTimerIdsStartAt17AndAreReused) {
    CControlUI* bar = host.Find(L"bar");
    CControlUI* btn = host.Find(L"btn");
    ASSERT_TRUE(host.pm.StartControlTimer(bar, 5, 100000));
    EXPECT_FALSE(host.pm.StartControlTimer(bar, 5, 100000)); // already running
    ASSERT_TRUE(host.pm.StartControlTimer(btn, 5, 100000));

    auto fire = [&](WPARAM winId) {
        host.notes.clear();
        host.Send(WM_TIMER, winId);
        return host.notes.empty() ? std::wstring() : host.notes.back().sender + L"#" +
                                                     std::to_wstring(host.notes.back().wParam);
    };
    EXPECT_EQ(fire(17), L"bar#5");
    EXPECT_EQ(fire(18), L"btn#5");

    ASSERT_TRUE(host.pm.StopControlTimer(bar, 5));
    EXPECT_EQ(fire(17), L""); // killed timers deliver nothing
    ASSERT_TRUE(host.pm.StartControlTimer(bar, 5, 100000));
    EXPECT_EQ(fire(17), L"bar#5"); // same Windows id again

    ASSERT_TRUE(host.pm.StartControlTimer(bar, 6, 100000));
    EXPECT_EQ(fire(19), L"bar#6");

    host.pm.RemoveControlTimers(bar);
    EXPECT_EQ(fire(17), L"");
    EXPECT_EQ(fire(19), L"");
    EXPECT_EQ(fire(18), L"btn#5");
}

TEST_F(PaintManagerTest, TabAndShiftTabWalkTheVisibleTabStops) {
    // After the first layout the first tab stop has the focus.
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find(L"btn"));

    auto press = [&](bool shift) {
        BYTE keys[256];
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        MSG msg{host.GetHWND(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
        bool consumed = CPaintManagerUI::PreTranslateAll(&msg);
        keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
        CControlUI* focus = host.pm.GetFocusControl();
        return consumed && focus ? focus->GetName() : std::wstring(L"?");
    };
    // b1 sits on the hidden page and is skipped.
    EXPECT_EQ(press(false), L"b0");
    EXPECT_EQ(press(false), L"chk");
    EXPECT_EQ(press(false), L"btn");
    EXPECT_EQ(press(true), L"chk");
    EXPECT_EQ(press(true), L"b0");

    EXPECT_EQ(host.Count(L"killfocus"), 5);
    EXPECT_EQ(host.Count(L"setfocus"), 5);
}

TEST_F(PaintManagerTest, AltShortcutFocusesAndActivates) {
    MSG other{host.GetHWND(), WM_SYSCHAR, L'q', 0, 0, {0, 0}};
    EXPECT_FALSE(CPaintManagerUI::PreTranslateAll(&other)); // Alt+Q stays with the system
    MSG msg{host.GetHWND(), WM_SYSCHAR, L'i', 0, 0, {0, 0}};
    EXPECT_TRUE(CPaintManagerUI::PreTranslateAll(&msg));
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find(L"b0"));
    ASSERT_FALSE(host.notes.empty());
    EXPECT_EQ(host.notes.back().type, L"click");
    EXPECT_EQ(host.notes.back().sender, L"b0");
}

TEST_F(PaintManagerTest, AsyncNotificationsWaitForTheNextMessageInOrder) {
    host.pm.RaiseNotification(host.Find(L"btn"), L"first", 0, 0, true);
    host.pm.RaiseNotification(host.Find(L"b0"), L"second", 0, 0, true);
    EXPECT_TRUE(host.notes.empty());
    host.Send(WM_NULL);
    ASSERT_EQ(host.notes.size(), 2u);
    EXPECT_EQ(host.notes[0].type + host.notes[0].sender, L"firstbtn");
    EXPECT_EQ(host.notes[1].type + host.notes[1].sender, L"secondb0");
}

TEST_F(PaintManagerTest, CloseReleasesHotCapturedAndFocus) {
    auto* btn = host.Find<CButtonUI>(L"btn");
    host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    ASSERT_TRUE(btn->IsPushed());
    ASSERT_EQ(host.pm.GetFocusControl(), btn);
    host.notes.clear();
    host.Send(WM_CLOSE); // not handled: the default procedure then destroys the window
    EXPECT_FALSE(btn->IsPushed());
    EXPECT_FALSE(btn->IsHot());
    EXPECT_EQ(host.pm.GetFocusControl(), nullptr);
    EXPECT_EQ(host.Count(L"click"), 0);
    EXPECT_EQ(host.Count(L"killfocus"), 1);
    EXPECT_EQ(host.GetHWND(), nullptr);
}

TEST_F(PaintManagerTest, WorkerThreadSettersArriveInCallOrder) {
    auto* label = host.Find<CLabelUI>(L"dup");
    auto* bar = host.Find<CProgressUI>(L"bar");
    EXPECT_TRUE(host.pm.IsUiThread());
    std::thread worker([&] {
        EXPECT_FALSE(host.pm.IsUiThread());
        for (int i = 0; i <= 50; ++i) {
            label->SetText(L"step " + std::to_wstring(i));
            bar->SetValue(i);
        }
        label->SetVisible(false);
        label->SetTextColor(0xFFFF0000);
        label->SetVisible(true);
    });
    worker.join();
    // Nothing is applied on the worker itself.
    EXPECT_EQ(label->GetText(), L"second");
    EXPECT_EQ(bar->GetValue(), 0);

    // The posted wake-up drains the queue on this thread.
    MSG msg;
    while (::PeekMessageW(&msg, host.GetHWND(), 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    EXPECT_EQ(label->GetText(), L"step 50");
    EXPECT_EQ(bar->GetValue(), 50);
    EXPECT_TRUE(label->IsVisible());
    EXPECT_EQ(label->GetTextColor(), 0xFFFF0000u);
}

TEST_F(PaintManagerTest, QueuedCallsForDeletedControlsAreDropped) {
    auto* page = host.Find<CContainerUI>(L"page1");
    CControlUI* b1 = host.Find(L"b1");
    std::thread([b1] { b1->SetText(L"late"); }).join();
    ASSERT_TRUE(page->Remove(b1)); // the control goes before the queue is drained
    host.pm.FlushUiQueue();
    EXPECT_EQ(host.pm.FindControlByName(L"b1"), nullptr);
}

TEST(Fonts, NumberedInDocumentOrderWithPixelHeights) {
    Host host;
    ASSERT_TRUE(host.Build(R"(<Window size="600,400">
        <Font name="Tahoma" size="15" /><Font name="Tahoma" size="12" default="true" />
        <Font name="Tahoma" size="13" bold="true" /><Font name="Tahoma" size="12" bold="true" />
        <Font name="Tahoma" size="12" /><Font name="Tahoma" size="14" bold="true" />
        <Font name="Tahoma" size="22" bold="true" italic="true" /><Font name="Tahoma" size="12" bold="true" />
        <Font name="Tahoma" size="18" bold="true" /><Font name="Tahoma" size="23" />
        <VerticalLayout /></Window>)"));
    ASSERT_EQ(host.pm.GetFontCount(), 10);
    auto logfont = [&](int index) {
        LOGFONTW lf{};
        ::GetObjectW(host.pm.GetFont(index), sizeof(lf), &lf);
        return lf;
    };
    EXPECT_EQ(logfont(8).lfHeight, -18);
    EXPECT_EQ(logfont(8).lfWeight, FW_BOLD);
    EXPECT_EQ(logfont(6).lfItalic, TRUE);
    EXPECT_EQ(logfont(9).lfWeight, FW_NORMAL);
    // No number, or an unknown one, means the default font.
    EXPECT_EQ(host.pm.GetFont(-1), host.pm.GetFont(1));
    EXPECT_EQ(host.pm.GetFont(42), host.pm.GetFont(1));
}

TEST(LayeredWindow, ShadowFrameLeavesTheInnerRectToTheTree) {
    Host host;
    ASSERT_TRUE(host.Build(R"(<Window size="606,406" caption="0,0,0,0" bktrans="true" shadow="true"
        shadowimage="shadow.png" shadowtopleft="0,0,3,3" shadowtopright="205,0,3,3"
        shadowbottomleft="0,136,3,3" shadowbottomright="205,136,3,3"><VerticalLayout name="inner" /></Window>)"));
    EXPECT_TRUE(host.pm.IsLayered());
    host.Paint();
    host.Paint();
    EXPECT_EQ(host.Count(L"windowinit"), 1);
    EXPECT_TRUE(::GetWindowLongW(host.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(Same(host.Find(L"inner")->GetPos(), RECT{3, 3, 603, 403}));
    SIZE client = host.pm.GetClientSize();
    EXPECT_EQ(client.cx, 606);
    EXPECT_EQ(client.cy, 406);
}

TEST(WindowPaint, RepeatedPaintsKeepNoGdiObjects) {
    for (const char* xml : {kLayout, R"(<Window size="100,60" bktrans="true"><VerticalLayout bkcolor="#80FF0000">
                              <Label text="layered" textcolor="#FFFFFFFF" /></VerticalLayout></Window>)"}) {
        Host host;
        ASSERT_TRUE(host.Build(xml));
        host.Paint();
        const int before = LiveGdiObjects();
        for (int i = 0; i < 300; ++i) host.Paint();
        EXPECT_LT(LiveGdiObjects(), before + 50) << (host.pm.IsLayered() ? "layered" : "normal");
    }
}

TEST_F(PaintManagerTest, TrayRecord) {
    host.pm.AddTrayIcon(nullptr, 109, nullptr, 0);
    EXPECT_FALSE(host.pm.IsTrayIconAdded());
    host.pm.AddTrayIcon(host.GetHWND(), 109, L"tip", 0);
    ASSERT_TRUE(host.pm.IsTrayIconAdded());
    const NOTIFYICONDATAW& data = host.pm.GetTrayData();
    EXPECT_EQ(data.cbSize, 956u);
    EXPECT_EQ(data.uID, 109u);
    EXPECT_EQ(data.uCallbackMessage, 28u);
    EXPECT_EQ(data.uFlags, 7u);
    EXPECT_STREQ(data.szTip, L"tip");
    host.pm.SetBalloon(L"text", L"Palmbay");
    EXPECT_EQ(host.pm.GetTrayData().uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_STREQ(host.pm.GetTrayData().szInfoTitle, L"Palmbay");
    host.pm.RemoveTrayIcon();
    EXPECT_FALSE(host.pm.IsTrayIconAdded());
}

} // namespace
