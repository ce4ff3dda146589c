/*
 * Drives the UiLib paint manager through Host windows built from XML, sending window messages
 * straight to them and reading back control positions, states and the notifications Host records.
 * Most tests share kLayout, two bands with floating controls, a duplicated name and a two-page tab
 * layout; the fixture builds and paints it once and clears the notes, so each test starts after
 * the window's init. Probe, a floating control added at run time, records the events it gets and
 * its place in one paint counter shared by all probes, which lets tests compare paint order across
 * controls. Other tests cover fonts, layered windows and their shadow pixels, GDI object counts,
 * tray data, worker-thread queues and message routing between windows.
 */
#include "UiLib/UiLib.h"
#include "GdiProbe.h"
#include "Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace UiLib;
using uilibtest::Host;
using uilibtest::Note;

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

class PaintManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first paint lays out the tree and sends windowinit; clearing the notes afterwards
        // keeps those from counting in each test.
        ASSERT_TRUE(host.Build(kLayout));
        host.Paint();
        host.notes.clear();
    }
    Host host;
};

bool Same(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

TEST_F(PaintManagerTest, LayoutOfBandsFloatsAndTabPages) {
    // The first band has no valid height and takes what the second leaves.
    EXPECT_TRUE(Same(host.Find(L"band1")->GetPos(), RECT{0, 0, 600, 247}));
    // band2 asks for 153 pixels of the 400-high window, so it starts at 400 - 153 = 247 and band1
    // gets the 247 above it.
    EXPECT_TRUE(Same(host.Find(L"band2")->GetPos(), RECT{0, 247, 600, 400}));
    EXPECT_TRUE(Same(host.Find(L"btn")->GetPos(), RECT{10, 10, 110, 40}));
    // Floating positions are relative to the parent: b0's 10,10,60,40 on a page starting at y 247
    // lands at 10,257,60,287.
    EXPECT_TRUE(Same(host.Find(L"b0")->GetPos(), RECT{10, 257, 60, 287}));
    // The caption attribute "0,0,0,247" gives the caption rectangle a bottom of 247, the height of
    // band1.
    RECT capture = host.pm.GetCaptionRect();
    EXPECT_EQ(capture.bottom, 247);
    EXPECT_EQ(host.pm.GetInitSize().cx, 600);

    // The XML entity reaches the control as a plain apostrophe.
    EXPECT_EQ(host.Find<CButtonUI>(L"btn")->GetNormalImage(), L"file='Btn_Min.png' source='0,0,24,24'");

    // A later control with the same name wins.
    EXPECT_EQ(host.Find(L"dup")->GetText(), L"second");

    // Page 0 shows, page 1 is hidden until selected.
    POINT pt{35, 272};
    // (35,272) lies inside b0 and inside b1, which have the same position on the other page, so
    // the hit shows which page is live.
    EXPECT_EQ(host.pm.FindControlAt(pt), host.Find(L"b0"));
    EXPECT_FALSE(host.Find(L"b1")->IsVisible());
    host.Find<CTabLayoutUI>(L"tabs")->SelectItem(1);
    // Selecting a page only marks the layout for update; the paint lays it out before the next hit
    // test.
    host.Paint();
    CControlUI* hit = host.pm.FindControlAt(pt);
    EXPECT_EQ(hit ? hit->GetName() : L"none", L"b1");
    EXPECT_FALSE(host.Find(L"b0")->IsVisible());
    EXPECT_EQ(host.Find<CTabLayoutUI>(L"tabs")->GetCurSel(), 1);
}

TEST_F(PaintManagerTest, WindowInitOncePerAttachedTree) {
    Host fresh;
    ASSERT_TRUE(fresh.Build(kLayout));
    // Building does not send windowinit; the first paint does, and a second paint does not send it
    // again.
    EXPECT_EQ(fresh.Count(L"windowinit"), 0);
    fresh.Paint();
    fresh.Paint();
    ASSERT_EQ(fresh.Count(L"windowinit"), 1);
    EXPECT_EQ(fresh.notes.front().type, L"windowinit"); // before anything else
    EXPECT_EQ(fresh.notes.front().sender, L"root");

    // Attaching a second tree replaces the first: its root sends its own windowinit and the old
    // controls are gone from the name lookup.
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
    // btn covers 10,10 to 110,40, so (20,20) and (30,25) are on it and (300,200) is not.
    const Case cases[] = {
        {{20, 20}, {30, 25}, 1},   // inside, inside
        {{20, 20}, {300, 200}, 0}, // pressed, released elsewhere
        {{300, 200}, {20, 20}, 0}, // pressed elsewhere, released on it
    };
    for (const Case& c : cases) {
        host.notes.clear();
        // The move before the press makes the button hot, as a real pointer would before clicking.
        host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(c.down.x, c.down.y));
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.down.x, c.down.y));
        host.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.up.x, c.up.y));
        host.Send(WM_LBUTTONUP, 0, MAKELPARAM(c.up.x, c.up.y));
        EXPECT_EQ(host.Count(L"click"), c.clicks) << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
        // Whatever the case, releasing the button ends the capture.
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
    // The button keeps the capture while dragged, so returning over it shows it pushed again.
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
        // (150,267) is inside chk: x 100 to 200 and y 247 + 10 to 247 + 30.
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 267));
        host.Send(WM_LBUTTONUP, 0, MAKELPARAM(150, 267));
        EXPECT_EQ(chk->GetCheck(), expected);
        std::vector<std::wstring> types;
        for (const Note& n : host.notes)
            if (n.type == L"selectchanged" || n.type == L"click") types.push_back(n.type + L":" + n.sender);
        // Each toggle reports selectchanged first and click second.
        EXPECT_EQ(types, (std::vector<std::wstring>{L"selectchanged:chk", L"click:chk"}));
    }
    host.notes.clear();
    chk->SetCheck(true);
    EXPECT_TRUE(chk->GetCheck());
    // Setting the check in code reports the change but no click.
    EXPECT_EQ(host.Count(L"selectchanged"), 1);
    EXPECT_EQ(host.Count(L"click"), 0);
}

TEST_F(PaintManagerTest, ControlTimerIdsStartAt17AndAreReused) {
    CControlUI* bar = host.Find(L"bar");
    CControlUI* btn = host.Find(L"btn");
    // The long interval keeps real timers from firing during the test; only the WM_TIMER messages
    // sent below deliver.
    ASSERT_TRUE(host.pm.StartControlTimer(bar, 5, 100000));
    // The same control and id cannot be started twice.
    EXPECT_FALSE(host.pm.StartControlTimer(bar, 5, 100000)); // already running
    ASSERT_TRUE(host.pm.StartControlTimer(btn, 5, 100000));

    // Sends WM_TIMER with a Windows timer id and returns the last note's sender and wParam, which
    // carries the control's own id, or "" if nothing was delivered.
    auto fire = [&](WPARAM winId) {
        host.notes.clear();
        host.Send(WM_TIMER, winId);
        return host.notes.empty() ? std::wstring() : host.notes.back().sender + L"#" +
                                                     std::to_wstring(host.notes.back().wParam);
    };
    EXPECT_EQ(fire(17), L"bar#5");
    // bar's id 5 took Windows id 17 and btn's id 5 took 18, in start order.
    EXPECT_EQ(fire(18), L"btn#5");

    ASSERT_TRUE(host.pm.StopControlTimer(bar, 5));
    EXPECT_EQ(fire(17), L""); // killed timers deliver nothing
    ASSERT_TRUE(host.pm.StartControlTimer(bar, 5, 100000));
    // The freed 17 is the lowest free id, so the restarted timer takes it again.
    EXPECT_EQ(fire(17), L"bar#5"); // same Windows id again

    ASSERT_TRUE(host.pm.StartControlTimer(bar, 6, 100000));
    // With 17 and 18 in use, bar's second timer gets 19.
    EXPECT_EQ(fire(19), L"bar#6");

    // Removing a control's timers stops both of bar's (17 and 19) and leaves btn's 18 running.
    host.pm.RemoveControlTimers(bar);
    EXPECT_EQ(fire(17), L"");
    EXPECT_EQ(fire(19), L"");
    EXPECT_EQ(fire(18), L"btn#5");
}

TEST_F(PaintManagerTest, TabAndShiftTabWalkTheVisibleTabStops) {
    // After the first layout the first tab stop has the focus.
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find(L"btn"));

    // Shift is set in the thread's keyboard state for the press and cleared after, so only the
    // presses meant as Shift+Tab see it held.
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
        // "?" means the key was not consumed or no control has the focus.
        return consumed && focus ? focus->GetName() : std::wstring(L"?");
    };
    // b1 sits on the hidden page and is skipped.
    EXPECT_EQ(press(false), L"b0");
    EXPECT_EQ(press(false), L"chk");
    // From the last visible stop, Tab wraps round to the first.
    EXPECT_EQ(press(false), L"btn");
    EXPECT_EQ(press(true), L"chk");
    EXPECT_EQ(press(true), L"b0");

    // Five presses each move the focus once, so each gives one killfocus and one setfocus.
    EXPECT_EQ(host.Count(L"killfocus"), 5);
    EXPECT_EQ(host.Count(L"setfocus"), 5);
}

TEST_F(PaintManagerTest, EnterAndSpacePressTheFocusedButtonButNotTheirRepeats) {
    struct Case {
        const char* what;
        WPARAM key;
        LPARAM lParam;
        int clicks;
    };
    // Bit 30 of a key message's lParam is set when the key was already down, as in auto-repeat.
    constexpr LPARAM kRepeat = 1 << 30;  // the key was already down
    const Case cases[] = {
        {"Enter", VK_RETURN, 1, 1},
        {"Space", VK_SPACE, 1, 1},
        {"Enter held down", VK_RETURN, kRepeat | 1, 0},
        {"Space held down", VK_SPACE, kRepeat | 1, 0},
        {"another key", 'A', 1, 0},
        {"Escape", VK_ESCAPE, 1, 0},  // the window's to handle
    };
    host.Find(L"b0")->SetFocus();
    ASSERT_EQ(host.pm.GetFocusControl(), host.Find(L"b0"));
    for (const Case& c : cases) {
        host.notes.clear();
        host.Send(WM_KEYDOWN, c.key, c.lParam);
        // Bit 31 marks the key-up transition.
        host.Send(WM_KEYUP, c.key, c.lParam | (1u << 31));
        EXPECT_EQ(host.Count(L"click"), c.clicks) << c.what;
        if (c.clicks) {
            EXPECT_EQ(host.notes.back().sender, L"b0") << c.what;
        }
    }
    // With the focus nowhere, nothing is pressed.
    host.pm.SetFocusControl(nullptr);
    host.notes.clear();
    host.Send(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(host.Count(L"click"), 0);
}

TEST_F(PaintManagerTest, AltShortcutFocusesAndActivates) {
    // No control has the shortcut q, so Alt+Q is not consumed.
    MSG other{host.GetHWND(), WM_SYSCHAR, L'q', 0, 0, {0, 0}};
    EXPECT_FALSE(CPaintManagerUI::PreTranslateAll(&other)); // Alt+Q stays with the system
    // 'i' is b0's shortcut in kLayout, on the page shown.
    MSG msg{host.GetHWND(), WM_SYSCHAR, L'i', 0, 0, {0, 0}};
    EXPECT_TRUE(CPaintManagerUI::PreTranslateAll(&msg));
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find(L"b0"));
    ASSERT_FALSE(host.notes.empty());
    EXPECT_EQ(host.notes.back().type, L"click");
    EXPECT_EQ(host.notes.back().sender, L"b0");
}

TEST_F(PaintManagerTest, AsyncNotificationsWaitForTheNextMessageInOrder) {
    // The last argument queues the notification instead of sending it now.
    host.pm.RaiseNotification(host.Find(L"btn"), L"first", 0, 0, true);
    host.pm.RaiseNotification(host.Find(L"b0"), L"second", 0, 0, true);
    EXPECT_TRUE(host.notes.empty());
    // Any message to the window, even WM_NULL, delivers the queued notifications in the order they
    // were raised.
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
    // After destruction the handle is cleared, so Host's destructor does not destroy the window a
    // second time.
    EXPECT_EQ(host.GetHWND(), nullptr);
}

TEST_F(PaintManagerTest, WorkerThreadSettersArriveInCallOrder) {
    auto* label = host.Find<CLabelUI>(L"dup");
    auto* bar = host.Find<CProgressUI>(L"bar");
    EXPECT_TRUE(host.pm.IsUiThread());
    std::thread worker([&] {
        // Setters called on this thread are queued and a wake-up is posted to the window.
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
    // Hiding and showing are applied in call order; the reverse order would leave the label
    // hidden.
    EXPECT_TRUE(label->IsVisible());
    EXPECT_EQ(label->GetTextColor(), 0xFFFF0000u);
}

TEST_F(PaintManagerTest, QueuedCallsForDeletedControlsAreDropped) {
    auto* page = host.Find<CContainerUI>(L"page1");
    CControlUI* b1 = host.Find(L"b1");
    // The setter is queued from a thread that ends before the control is removed.
    std::thread([b1] { b1->SetText(L"late"); }).join();
    ASSERT_TRUE(page->Remove(b1)); // the control goes before the queue is drained
    // Draining the queue now must skip the call whose control is gone.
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
    // Ten Font elements give ten fonts, numbered from 0 in document order.
    ASSERT_EQ(host.pm.GetFontCount(), 10);
    auto logfont = [&](int index) {
        LOGFONTW lf{};
        ::GetObjectW(host.pm.GetFont(index), sizeof(lf), &lf);
        return lf;
    };
    // Index 8 is the ninth element, size 18 bold; a negative lfHeight asks for a character height
    // in pixels, so size 18 becomes -18.
    EXPECT_EQ(logfont(8).lfHeight, -18);
    EXPECT_EQ(logfont(8).lfWeight, FW_BOLD);
    // Index 6 is the size-22 bold italic font, index 9 the plain size-23 one.
    EXPECT_EQ(logfont(6).lfItalic, TRUE);
    EXPECT_EQ(logfont(9).lfWeight, FW_NORMAL);
    // No number, or an unknown one, means the default font.
    EXPECT_EQ(host.pm.GetFont(-1), host.pm.GetFont(1));
    EXPECT_EQ(host.pm.GetFont(42), host.pm.GetFont(1));
}

TEST(LayeredWindow, ShadowFrameLeavesTheInnerRectToTheTree) {
    Host host;
    // The shadow's 3-pixel corners on a 606 x 406 window leave the tree 3,3 to 603,403, the 600 x
    // 400 inside.
    ASSERT_TRUE(host.Build(R"(<Window size="606,406" caption="0,0,0,0" bktrans="true" shadow="true"
        shadowimage="shadow.png" shadowtopleft="0,0,3,3" shadowtopright="205,0,3,3"
        shadowbottomleft="0,136,3,3" shadowbottomright="205,136,3,3"><VerticalLayout name="inner" /></Window>)"));
    EXPECT_TRUE(host.pm.IsLayered());
    host.Paint();
    host.Paint();
    // A layered window still sends windowinit once, however many paints follow.
    EXPECT_EQ(host.Count(L"windowinit"), 1);
    EXPECT_TRUE(::GetWindowLongW(host.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
    // The inner layout gets exactly the rectangle inside the 3-pixel ring.
    EXPECT_TRUE(Same(host.Find(L"inner")->GetPos(), RECT{3, 3, 603, 403}));
    SIZE client = host.pm.GetClientSize();
    // The client size is the whole window, ring included.
    EXPECT_EQ(client.cx, 606);
    EXPECT_EQ(client.cy, 406);
}

TEST(WindowPaint, RepeatedPaintsKeepNoGdiObjects) {
    // One normal layout and one layered one, since they paint by different paths.
    for (const char* xml : {kLayout, R"(<Window size="100,60" bktrans="true"><VerticalLayout bkcolor="#80FF0000">
                              <Label text="layered" textcolor="#FFFFFFFF" /></VerticalLayout></Window>)"}) {
        Host host;
        ASSERT_TRUE(host.Build(xml));
        host.Paint();
        // The count is taken after the first paint, so what that paint allocates once is not
        // counted as kept; 50 objects leave room for the probe's own noise against 300 paints.
        const int before = LiveGdiObjects();
        for (int i = 0; i < 300; ++i) host.Paint();
        EXPECT_LT(LiveGdiObjects(), before + 50) << (host.pm.IsLayered() ? "layered" : "normal");
    }
}

TEST_F(PaintManagerTest, TrayRecord) {
    // With no window the icon is not added.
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
    // A balloon replaces the flags with NIF_INFO alone.
    EXPECT_EQ(host.pm.GetTrayData().uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_STREQ(host.pm.GetTrayData().szInfoTitle, L"Palmbay");
    host.pm.RemoveTrayIcon();
    EXPECT_FALSE(host.pm.IsTrayIconAdded());
}

// ---- routing details that the installer's windows depend on -----------------

// A floating control that records the events it gets and when it was painted.
class Probe : public CControlUI {
public:
    // The attributes are set as the XML would set them, so the probe floats at the given position
    // inside whatever container it is added to.
    Probe(const wchar_t* name, const wchar_t* pos, bool wantsCursor = false) : m_wantsCursor(wantsCursor) {
        SetAttribute(L"name", name);
        SetAttribute(L"float", L"true");
        SetAttribute(L"pos", pos);
    }
    bool WantsCursor() const override { return m_wantsCursor; }
    void DoEvent(TEventUI& event) override {
        events.push_back(event);
        // The base handler still runs, so the probe keeps the usual hot, push and cursor handling
        // while it records.
        CControlUI::DoEvent(event);
    }
    void DoPaint(HDC hdc, const RECT& rcPaint) override {
        // s_paints is shared by every probe and never reset, so numbers from different probes can
        // be compared to tell which painted later.
        paintOrder.push_back(++s_paints);
        CControlUI::DoPaint(hdc, rcPaint);
    }
    int Count(int type) const {
        int n = 0;
        for (const TEventUI& e : events) n += e.Type == type;
        return n;
    }
    std::vector<TEventUI> events;
    std::vector<int> paintOrder;
    static int s_paints;

private:
    bool m_wantsCursor;
};
int Probe::s_paints = 0;

TEST(WindowInit, ComesBeforeAnyControlIsPaintedAndItsChangesAreInTheFirstFrame) {
    Host host;
    ASSERT_TRUE(host.Build(kLayout));
    auto* early = new Probe(L"early", L"200,100,260,140");
    auto* page1 = new Probe(L"onpage1", L"100,10,160,40");
    host.Find<CContainerUI>(L"band1")->Add(early);
    host.Find<CContainerUI>(L"page1")->Add(page1);
    // 99 cannot be a real count here, so a handler that never ran fails the check below.
    size_t paintsBeforeInit = 99;
    host.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"windowinit") return;
        paintsBeforeInit = early->paintOrder.size();
        host.Find<CTabLayoutUI>(L"tabs")->SelectItem(1); // what a window does on "windowinit"
    };
    host.Paint();
    EXPECT_EQ(host.Count(L"windowinit"), 1);
    EXPECT_EQ(paintsBeforeInit, 0u);
    EXPECT_EQ(early->paintOrder.size(), 1u);
    // The page chosen in the handler is laid out and painted in that same first paint.
    EXPECT_EQ(page1->paintOrder.size(), 1u);
    // The probe's 100,10,160,40 on page1, which starts at y 247, lands at 100,257,160,287.
    EXPECT_TRUE(Same(page1->GetPos(), RECT{100, 257, 160, 287}));
}

TEST_F(PaintManagerTest, ChildWindowMessagesAreReflectedToTheChild) {
    struct Reflected { UINT msg; WPARAM wParam; LPARAM lParam; };
    // These are static because the window procedures below are capture-less lambdas turned into
    // plain function pointers; recordFn is a static copy of record so those procedures can call
    // it.
    static std::vector<Reflected> seen;
    static WNDPROC buttonProc = nullptr, staticProc = nullptr;
    static HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
    seen.clear();
    auto record = [](WNDPROC next, HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // A reflected message reaches the child as 0x2000 plus the parent's message; this range
        // from WM_NOTIFY to WM_CTLCOLORSTATIC is what gets recorded and answered.
        if (msg >= 0x2000 + WM_NOTIFY && msg <= 0x2000 + WM_CTLCOLORSTATIC) {
            seen.push_back(Reflected{msg, w, l});
            // Colour requests get a real brush and the others 1234, so the tests can see the
            // child's answer come back out of the parent.
            return msg == 0x2000 + WM_CTLCOLORSTATIC ? reinterpret_cast<LRESULT>(brush) : 1234;
        }
        return ::CallWindowProcW(next, hwnd, msg, w, l);
    };
    static decltype(record) recordFn = record;
    HWND button = ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 400, 300, 80, 30,
                                    host.GetHWND(), reinterpret_cast<HMENU>(42), nullptr, nullptr);
    HWND label = ::CreateWindowExW(0, L"STATIC", L"s", WS_CHILD | WS_VISIBLE, 400, 340, 80, 20, host.GetHWND(),
                                   reinterpret_cast<HMENU>(43), nullptr, nullptr);
    ASSERT_TRUE(button && label);
    buttonProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return recordFn(buttonProc, h, m, w, l);
        })));
    staticProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return recordFn(staticProc, h, m, w, l);
        })));

    // A real click on the button: it tells the parent, the parent hands it back.
    ::SendMessageW(button, BM_CLICK, 0, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().msg, 0x2000u + WM_COMMAND);
    EXPECT_EQ(seen.back().wParam, MAKEWPARAM(42, BN_CLICKED));
    EXPECT_EQ(seen.back().lParam, reinterpret_cast<LPARAM>(button));

    // The static asks its parent for colours while it paints.
    seen.clear();
    ::InvalidateRect(label, nullptr, TRUE);
    ::UpdateWindow(label);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().msg, 0x2000u + WM_CTLCOLORSTATIC);

    // The parent answers with whatever the child answered.
    HDC dc = ::GetDC(label);
    EXPECT_EQ(host.Send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)),
              reinterpret_cast<LRESULT>(brush));
    ::ReleaseDC(label, dc);
    // Even with a null device context the request goes to the child named in lParam and its answer
    // is returned.
    EXPECT_EQ(host.Send(WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(label)), LRESULT{1234});
    NMHDR hdr{label, 43, 0x1234};
    EXPECT_EQ(host.Send(WM_NOTIFY, 43, reinterpret_cast<LPARAM>(&hdr)), 1234);
    EXPECT_EQ(seen.back().msg, 0x2000u + WM_NOTIFY);
    EXPECT_EQ(seen.back().lParam, reinterpret_cast<LPARAM>(&hdr));

    // Menu commands have no child to go to.
    seen.clear();
    // A WM_COMMAND with lParam 0 names no child window, so it is not reflected and returns 0.
    EXPECT_EQ(host.Send(WM_COMMAND, 7, 0), 0);
    EXPECT_TRUE(seen.empty());
    ::DestroyWindow(button);
    ::DestroyWindow(label);
}

TEST_F(PaintManagerTest, CursorEventsOnlyForControlsThatAskForThem) {
    auto* wants = new Probe(L"wants", L"300,100,400,150", true);
    auto* plain = new Probe(L"plain", L"400,100,500,150");
    host.Find<CContainerUI>(L"band1")->Add(wants);
    host.Find<CContainerUI>(L"band1")->Add(plain);
    host.Paint();
    auto cursorOver = [&](int x, int y, WORD hit) {
        POINT pt{x, y};
        ::ClientToScreen(host.GetHWND(), &pt);
        ::SetCursorPos(pt.x, pt.y);
        LRESULT result = 0;
        bool handled = host.pm.HandleWindowMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(host.GetHWND()),
                                                   MAKELPARAM(hit, WM_MOUSEMOVE), result);
        // True only when the manager handled the message and a control set the cursor.
        return handled && result == TRUE;
    };
    EXPECT_TRUE(cursorOver(350, 120, HTCLIENT));
    EXPECT_EQ(wants->Count(UIEVENT_SETCURSOR), 1);
    // Over the caption area the manager leaves the cursor to the system.
    EXPECT_FALSE(cursorOver(350, 120, HTCAPTION));
    EXPECT_FALSE(cursorOver(450, 120, HTCLIENT)); // the window's class cursor then
    EXPECT_EQ(wants->Count(UIEVENT_SETCURSOR), 1);
    EXPECT_EQ(plain->Count(UIEVENT_SETCURSOR), 0);
}

TEST_F(PaintManagerTest, WheelGoesToTheControlUnderThePointThenTheMouseIsOverIt) {
    auto* probe = new Probe(L"wheel", L"300,100,400,150");
    host.Find<CContainerUI>(L"band1")->Add(probe);
    host.Paint();
    host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20)); // hot: "btn"
    POINT pt{350, 120};
    ::ClientToScreen(host.GetHWND(), &pt);
    // The wheel message carries screen coordinates and a delta of minus one notch in the high word
    // of wParam.
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(pt.x, pt.y));
    ASSERT_EQ(probe->Count(UIEVENT_SCROLLWHEEL), 1);
    for (const TEventUI& e : probe->events) {
        if (e.Type != UIEVENT_SCROLLWHEEL) continue;
        EXPECT_EQ(static_cast<short>(HIWORD(e.wParam)), -WHEEL_DELTA);
        EXPECT_EQ(e.ptMouse.x, 350); // client coordinates, not the screen ones of the message
        EXPECT_EQ(e.ptMouse.y, 120);
    }
    // The wheel moves the hot control from btn to the probe, which gets one mouse-enter.
    EXPECT_EQ(host.pm.GetHotControl(), probe);
    EXPECT_FALSE(host.Find<CButtonUI>(L"btn")->IsHot());
    EXPECT_EQ(probe->Count(UIEVENT_MOUSEENTER), 1);
}

TEST_F(PaintManagerTest, PreTranslationFindsTheManagerOfTheChildsOwnWindow) {
    // A second skinned window owned by the first, as the shadow is owned by the main window.
    Host owned;
    // The second window is built with the first as its owner.
    ASSERT_TRUE(owned.Build(kLayout, host.GetHWND()));
    owned.Paint();
    ASSERT_EQ(::GetWindow(owned.GetHWND(), GW_OWNER), host.GetHWND());
    HWND inOwned = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 300, 300, 80, 20, owned.GetHWND(),
                                     nullptr, nullptr, nullptr);
    HWND inHost = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 300, 300, 80, 20, host.GetHWND(),
                                    nullptr, nullptr, nullptr);
    HWND inInner = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, inOwned, nullptr,
                                     nullptr, nullptr);
    ASSERT_TRUE(inOwned && inHost && inInner);
    auto tab = [](HWND target) {
        MSG msg{target, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
        return CPaintManagerUI::PreTranslateAll(&msg);
    };
    auto focusName = [](Host& h) {
        CControlUI* f = h.pm.GetFocusControl();
        return f ? f->GetName() : std::wstring();
    };
    ASSERT_EQ(focusName(host), L"btn");
    ASSERT_EQ(focusName(owned), L"btn");

    // Tab in the owned window's edit and in that edit's own child both go to the owned window's
    // manager: two presses move its focus from btn to b0 to chk.
    for (HWND child : {inOwned, inInner}) {
        EXPECT_TRUE(tab(child));
        EXPECT_EQ(focusName(host), L"btn") << "the owner's manager must not take it";
    }
    EXPECT_EQ(focusName(owned), L"chk");
    // Tab in the first window's own child moves only its focus, from btn to b0.
    EXPECT_TRUE(tab(inHost));
    EXPECT_EQ(focusName(host), L"b0");
    EXPECT_EQ(focusName(owned), L"chk");

    // A window no manager knows is left to the loop.
    HWND stranger = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(tab(stranger));
    // A thread message has no window, so no manager takes it.
    MSG threadMsg{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_FALSE(CPaintManagerUI::PreTranslateAll(&threadMsg));
    ::DestroyWindow(stranger);
    ::DestroyWindow(inHost);
    ::DestroyWindow(inOwned);
}

TEST_F(PaintManagerTest, ControlHandlersComeFirstAndMayConsume) {
    CControlUI* btn = host.Find(L"btn");
    std::vector<std::wstring> order;
    host.onNotify = [&](TNotifyUI& msg) { order.push_back(L"window:" + msg.sType); };
    btn->OnNotify.push_back([&](TNotifyUI& msg) {
        order.push_back(L"control:" + msg.sType);
        // Returning true consumes the notification, so the window's handler never sees "mine".
        return msg.sType == L"mine";
    });
    struct Case { const wchar_t* type; bool async; std::vector<std::wstring> expected; };
    const Case cases[] = {
        {L"click", false, {L"control:click", L"window:click"}},
        {L"mine", false, {L"control:mine"}},
        {L"click", true, {L"control:click", L"window:click"}},
        {L"mine", true, {L"control:mine"}},
    };
    for (const Case& c : cases) {
        order.clear();
        host.pm.RaiseNotification(btn, c.type, 0, 0, c.async);
        if (c.async) {
            EXPECT_TRUE(order.empty());
            LRESULT result = 0;
            // A queued notification consumed by its control makes the message handled.
            EXPECT_EQ(host.pm.HandleWindowMessage(WM_NULL, 0, 0, result), c.expected.size() == 1);
        }
        EXPECT_EQ(order, c.expected) << c.type << (c.async ? " async" : "");
    }
}

TEST_F(PaintManagerTest, AsyncNotificationsFromAWorkerArriveOnTheWindowThreadInOrder) {
    CControlUI* btn = host.Find(L"btn");
    auto* doomed = new Probe(L"doomed", L"300,100,400,150");
    host.Find<CContainerUI>(L"band1")->Add(doomed);
    std::vector<DWORD> threads;
    // The thread of each delivery is recorded, to show delivery happens on the window's thread.
    host.onNotify = [&](TNotifyUI&) { threads.push_back(::GetCurrentThreadId()); };
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            host.pm.RaiseNotification(btn, L"n", static_cast<WPARAM>(i), 0, true);
            host.pm.RaiseNotification(doomed, L"gone", 0, 0, true);
        }
    });
    worker.join();
    EXPECT_TRUE(host.notes.empty());
    // Its control is deleted before delivery: nothing is sent about it.
    ASSERT_TRUE(host.Find<CContainerUI>(L"band1")->Remove(doomed));
    MSG msg;
    while (::PeekMessageW(&msg, host.GetHWND(), 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    // The 20 "n" notifications arrive in raise order with wParam 0 to 19, and the 20 "gone" ones
    // are dropped.
    ASSERT_EQ(host.notes.size(), 20u);
    for (size_t i = 0; i < host.notes.size(); ++i) {
        EXPECT_EQ(host.notes[i].type, L"n");
        EXPECT_EQ(host.notes[i].wParam, i);
        EXPECT_EQ(threads[i], ::GetCurrentThreadId());
    }
}

TEST_F(PaintManagerTest, PostPaintControlsArePaintedLast) {
    auto* inTree = new Probe(L"intree", L"300,100,400,150");
    auto* overlay = new Probe(L"overlay", L"0,0,600,400");
    host.Find<CContainerUI>(L"band2")->Add(inTree);
    host.Find<CContainerUI>(L"band1")->Add(overlay);
    ASSERT_TRUE(host.pm.AddPostPaint(overlay));
    // The overlay is sized over the whole window, so it overlaps every control painted in the
    // tree.
    overlay->SetPos(RECT{0, 0, 600, 400});
    host.Paint();
    ASSERT_FALSE(inTree->paintOrder.empty());
    ASSERT_GE(overlay->paintOrder.size(), 2u); // once in the tree, once more after it
    // The overlay's last paint number is higher than anything painted in the tree.
    EXPECT_GT(overlay->paintOrder.back(), inTree->paintOrder.back());
    // A deleted control leaves the list with it.
    ASSERT_TRUE(host.Find<CContainerUI>(L"band1")->Remove(overlay));
    // Removing the control took it off the list already, so there is nothing left to remove.
    EXPECT_FALSE(host.pm.RemovePostPaint(overlay));
    host.Paint();
}

// The shadow window's layout with the shipped shadow image, read from the skin folder.
class ShadowPixels : public ::testing::Test {
protected:
    void SetUp() override {
        // The skin folder's path has its slashes turned into backslashes behind the Z: drive,
        // through which Wine reaches the host's root, so "/a/b" becomes "Z:\a\b".
        std::wstring dir = L"Z:";
        for (const char* p = UILIB_TEST_SKIN_DIR; *p; ++p) dir.push_back(*p == '/' ? L'\\' : wchar_t(*p));
        CPaintManagerUI::SetResourcePath(dir);
        ASSERT_TRUE(host.Build(R"(<Window size="606,406" caption="0,0,0,0" roundcorner="0,0" bktrans="true"
            shadow="true" shadowimage="shadow.png" shadowtopleft="0,0,3,3" shadowtopright="205,0,3,3"
            shadowbottomleft="0,136,3,3" shadowbottomright="205,136,3,3"><VerticalLayout /></Window>)"));
        ::SetWindowPos(host.GetHWND(), nullptr, 0, 0, 606, 406, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    // The resource path is global, so it is reset for the tests that follow.
    void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }

    uint8_t Alpha(int x, int y) const {
        const DibSection& frame = host.pm.GetLayeredFrame();
        ::GdiFlush();
        // GdiFlush makes pending GDI drawing reach the bits first; pixels are rows of Width()
        // 32-bit values with alpha in the top byte.
        return static_cast<uint8_t>(frame.Bits()[static_cast<size_t>(y) * frame.Width() + x] >> 24);
    }

    Host host;
};

TEST_F(ShadowPixels, EdgesCarryTheShadowAndTheInsideIsClear) {
    ASSERT_TRUE(host.pm.GetImage(L"shadow.png")) << "skin image not found";
    host.Paint();
    const DibSection& frame = host.pm.GetLayeredFrame();
    ASSERT_EQ(frame.Width(), 606);
    ASSERT_EQ(frame.Height(), 406);

    // Across each edge, outside in: faint, darker, darkest next to the window.
    struct Edge { const char* name; int x0, y0, dx, dy; };
    const Edge edges[] = {
        {"top", 303, 0, 0, 1}, {"bottom", 303, 405, 0, -1}, {"left", 0, 203, 1, 0}, {"right", 605, 203, -1, 0},
        {"top-left", 0, 0, 1, 1}, {"bottom-right", 605, 405, -1, -1},
    };
    for (const Edge& e : edges) {
        // Starting on the outer pixel and stepping inwards, alpha must rise over the three ring
        // pixels and drop to 0 on the fourth, the window's own area.
        uint8_t a0 = Alpha(e.x0, e.y0), a1 = Alpha(e.x0 + e.dx, e.y0 + e.dy), a2 = Alpha(e.x0 + 2 * e.dx, e.y0 + 2 * e.dy);
        EXPECT_LT(a0, a1) << e.name;
        EXPECT_LT(a1, a2) << e.name;
        EXPECT_GT(a2, 30) << e.name;
        EXPECT_EQ(Alpha(e.x0 + 3 * e.dx, e.y0 + 3 * e.dy), 0) << e.name << ": the window's own area";
    }
    // Premultiplied black: no colour anywhere, and the whole inside is clear.
    ::GdiFlush();
    int opaqueInside = 0, coloured = 0;
    for (int y = 0; y < 406; ++y)
        for (int x = 0; x < 606; ++x) {
            uint32_t px = frame.Bits()[static_cast<size_t>(y) * 606 + x];
            // In premultiplied black every colour byte is 0, so any non-zero colour counts, and
            // any non-zero pixel inside 3..603 x 3..403 counts as opaque.
            coloured += (px & 0x00FFFFFF) != 0;
            opaqueInside += (x >= 3 && x < 603 && y >= 3 && y < 403 && px != 0);
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_EQ(opaqueInside, 0);

    // The region that asked for the paint does not matter: the frame is always
    // drawn whole, and drawn afresh (the shadow does not darken paint by paint).
    std::vector<uint32_t> first(frame.Bits(), frame.Bits() + 606 * 406);
    RECT corner{0, 0, 1, 1};
    ::InvalidateRect(host.GetHWND(), &corner, FALSE);
    ::UpdateWindow(host.GetHWND());
    ::GdiFlush();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), host.pm.GetLayeredFrame().Bits()));
}

// At the main window's scale the ring is its 3 units scaled (the window is that
// much larger all round), darkening inwards, and the inside stays clear.
TEST_F(ShadowPixels, AtOtherScalesTheRingIsScaled) {
    for (int dpi : {144, 192}) {
        host.pm.SetDpi(dpi);
        // At the new DPI the window is the scaled 600 x 400 plus one scaled ring on each side, and
        // it is resized to match before painting.
        const int ring = host.pm.Scale(3), w = host.pm.Scale(600) + 2 * ring, h = host.pm.Scale(400) + 2 * ring;
        ::SetWindowPos(host.GetHWND(), nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        host.Paint();
        ASSERT_EQ(host.pm.GetLayeredFrame().Width(), w);
        struct Edge { const char* name; int x0, y0, dx, dy; };
        const Edge edges[] = {{"top", w / 2, 0, 0, 1}, {"left", 0, h / 2, 1, 0}, {"bottom-right", w - 1, h - 1, -1, -1}};
        for (const Edge& e : edges) {
            auto at = [&](int i) { return Alpha(e.x0 + i * e.dx, e.y0 + i * e.dy); };
            // Only the outermost and innermost ring pixels are compared, since the ring's width
            // varies with the scale.
            EXPECT_LT(at(0), at(ring - 1)) << dpi << " " << e.name;
            EXPECT_GT(at(ring - 1), 30) << dpi << " " << e.name;
            EXPECT_EQ(at(ring), 0) << dpi << " " << e.name << ": the window's own area";
        }
        ::GdiFlush();
        const uint32_t* px = host.pm.GetLayeredFrame().Bits();
        int opaqueInside = 0;
        for (int y = ring; y < h - ring; ++y)
            for (int x = ring; x < w - ring; ++x) opaqueInside += px[static_cast<size_t>(y) * w + x] != 0;
        EXPECT_EQ(opaqueInside, 0) << dpi;
    }
}

} // namespace
