// The framework on the screens and for the people the setup meets: another
// display scale, and what a screen reader reads and hears.
#include "UiLib/UiLib.h"
#include "UiLib/AccessibleUI.h"
#include "Host.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <string>
#include <vector>

using namespace UiLib;
using uilibtest::Host;

namespace {

bool Same(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

// Runs this thread's message loop for about ms milliseconds, so that posted messages, timers and
// out-of-context WinEvent callbacks are dispatched while a test waits for them.
void Pump(DWORD ms) {
    const DWORD end = ::GetTickCount() + ms;
    MSG msg;
    // The difference is read as signed so that the wait still ends when GetTickCount wraps. For
    // example, with end = 5 just after a wrap and now = 0xFFFFFFF0, end - now is 21, which is
    // positive.
    while (static_cast<LONG>(end - ::GetTickCount()) > 0) {
        // Every queued message is drained before each 10 ms sleep, so the wait does not spin.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(10);
    }
}

// At 96 DPI the 80-pixel bottom layout spans y 120..200. Its floating button is placed relative to
// that layout, so it lands at 10,130..110,160. The min and max sizes both equal the window size.
const char kSmall[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="300,200" caption="0,0,0,150" mininfo="300,200" maxinfo="300,200">
  <Font name="Tahoma" size="12" default="true" />
  <VerticalLayout name="root">
    <HorizontalLayout name="top" />
    <HorizontalLayout name="bottom" height="80">
      <Button name="btn" float="true" pos="10,10,110,40" />
      <Label name="text" float="true" pos="120,10,290,40" text="scaled" />
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// A move to a monitor of another scale: the window takes the rectangle the
// system suggests, and its layout's 96-DPI units (positions, fonts, the
// caption band, the size limits) are laid out at the new DPI.
TEST(DisplayScale, AMoveToAnotherScaleLaysTheWindowOutAnew) {
    Host host;
    ASSERT_TRUE(host.Build(kSmall));
    host.Paint();
    CControlUI* btn = host.Find(L"btn");
    ASSERT_NE(btn, nullptr);
    // The DPI goes up, then down, then back to 96. Each step therefore scales from the previous
    // scale, and the last step shows that the layout returns to its 96-DPI units.
    for (int dpi : {144, 192, 120, 96}) {
        // MulDiv scales a 96-DPI value to the current DPI with rounding. At 144 DPI, s(300) is 450
        // and s(200) is 300.
        auto s = [dpi](int v) { return ::MulDiv(v, dpi, 96); };
        // This is the rectangle the system would suggest. At 144 DPI it is 50,40,500,340.
        RECT suggested{50, 40, 50 + s(300), 40 + s(200)};
        // WM_DPICHANGED carries the new DPI in both words of wParam and a pointer to the suggested
        // rectangle in lParam.
        host.Send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        host.Paint();
        RECT wr;
        ::GetWindowRect(host.GetHWND(), &wr);
        EXPECT_TRUE(Same(wr, suggested)) << dpi;
        // The bottom layout keeps its 80 units of height at the foot of the window. At 192 DPI it
        // spans y 240..400 across a width of 600.
        EXPECT_TRUE(Same(host.Find(L"bottom")->GetPos(), RECT{0, s(120), s(300), s(200)})) << dpi;
        // The button's 96-DPI top is the layout top plus its own offset, 120 + 10 = 130.
        EXPECT_TRUE(Same(btn->GetPos(), RECT{s(10), s(130), s(110), s(160)})) << dpi;

        LOGFONTW lf{};
        ::GetObjectW(host.pm.GetFont(0), sizeof(lf), &lf);
        // A negative lfHeight is a character height. At 144 DPI the 12-unit font is expected as
        // -18.
        EXPECT_EQ(lf.lfHeight, -s(12)) << dpi;
        MINMAXINFO limits{};
        // The window answers WM_GETMINMAXINFO with its scaled size limits. At 192 DPI the minimum
        // width is 600 and the maximum height is 400.
        host.Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, s(300)) << dpi;
        EXPECT_EQ(limits.ptMaxTrackSize.y, s(200)) << dpi;

        // The button is hit where it is drawn; the label beside it drags the window.
        EXPECT_EQ(host.pm.FindControlAt(POINT{s(60), s(145)}), btn) << dpi;
        // At 96 DPI the point 60,145 lies inside the 150-unit caption band. It still counts as
        // client because the button under it takes the hit.
        EXPECT_EQ(CaptionHitTest(host.GetHWND(), host.pm, POINT{s(60), s(145)}), HTCLIENT) << dpi;
        // At 200,145 only the label is under the point, so the caption band makes it a drag area.
        EXPECT_EQ(CaptionHitTest(host.GetHWND(), host.pm, POINT{s(200), s(145)}), HTCAPTION) << dpi;
        // One pixel below the scaled band's bottom edge, the same column is client again.
        EXPECT_EQ(CaptionHitTest(host.GetHWND(), host.pm, POINT{s(200), s(150) + 1}), HTCLIENT) << dpi;
    }
}

// ---- screen readers ---------------------------------------------------------------

const char kPages[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="300,200">
  <Font name="Tahoma" size="12" default="true" />
  <VerticalLayout>
    <Label name="deco" float="true" pos="0,0,20,20" bkimage="deco.png" />
    <Label name="icon" float="true" pos="20,0,60,40" bkimage="icon.png" />
    <Label name="title" float="true" pos="60,0,200,20" text="Title" />
    <Button name="min" accname="Minimise" float="true" pos="250,0,275,25" />
    <TabLayout name="tabs" float="true" pos="0,50,300,200">
      <HorizontalLayout>
        <Button name="go" accname="Go" float="true" pos="10,10,110,40" />
        <CheckBox name="offer" float="true" pos="10,60,110,80" text="Offer" visible="false" />
        <Button name="off" float="true" pos="150,10,250,40" text="Off" enabled="false" />
      </HorizontalLayout>
      <HorizontalLayout>
        <Label name="status" float="true" pos="10,10,290,30" text="Working" />
        <Progress name="bar" accname="Progress" float="true" pos="10,40,290,50" min="0" max="200" value="50" />
      </HorizontalLayout>
    </TabLayout>
  </VerticalLayout>
</Window>)";

// Names a child by its id. VT_I4 holds no allocated data, so the VARIANT can be returned by value
// and dropped without VariantClear.
VARIANT Child(LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Copies a BSTR and frees it. A null result, meaning no name or value, becomes an empty string.
std::wstring Take(BSTR s) {
    std::wstring text = s ? s : L"";
    ::SysFreeString(s);
    return text;
}

// Each test gets a fresh host built from kPages, together with the IAccessible that its window
// hands out for the client area.
class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(host.Build(kPages));
        // The icon is named in code here. The other picture stays unnamed, which is why only the
        // icon appears among the children.
        host.Find(L"icon")->SetAccName(L"Frog Pond");
        host.Paint();
        // WM_GETOBJECT returns a reference that ObjectFromLresult turns into the interface. An
        // answer of zero or less means no object was offered.
        LRESULT answer = host.Send(WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
        ASSERT_GT(answer, 0);
        ASSERT_HRESULT_SUCCEEDED(::ObjectFromLresult(answer, IID_IAccessible, 0, reinterpret_cast<void**>(&acc)));
    }
    void TearDown() override {
        // The interface is released before CoUninitialize closes the apartment it belongs to.
        if (acc) acc->Release();
        ::CoUninitialize();
    }

    struct Element { std::wstring name; LONG role; LONG state; std::wstring value; };
    // Role and state arrive in a VARIANT's lVal. Name and value arrive as BSTRs, which Take frees.
    Element Read(LONG id) {
        Element e;
        BSTR s = nullptr;
        acc->get_accName(Child(id), &s);
        e.name = Take(s);
        s = nullptr;
        acc->get_accValue(Child(id), &s);
        e.value = Take(s);
        VARIANT v;
        acc->get_accRole(Child(id), &v);
        e.role = v.lVal;
        acc->get_accState(Child(id), &v);
        e.state = v.lVal;
        return e;
    }
    // Asks for the count first, then has AccessibleChildren fill that many VARIANTs. Each is read
    // as an id through lVal.
    std::vector<LONG> Children() {
        LONG count = 0;
        acc->get_accChildCount(&count);
        std::vector<VARIANT> kids(static_cast<size_t>(count));
        LONG got = 0;
        EXPECT_HRESULT_SUCCEEDED(::AccessibleChildren(acc, 0, count, kids.data(), &got));
        std::vector<LONG> ids;
        for (LONG i = 0; i < got; ++i) ids.push_back(kids[static_cast<size_t>(i)].lVal);
        return ids;
    }
    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        for (LONG id : Children()) names.push_back(Read(id).name);
        return names;
    }

    Host host;
    // The fixture owns acc and releases it in TearDown. A test that swaps in another object must
    // release the old one first.
    IAccessible* acc = nullptr;
};

TEST_F(ScreenReader, ChildrenAreTheVisibleControlsWithRoleNameStateAndPlace) {
    // Tree order; no layouts, no unnamed picture, nothing hidden or on another page.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Frog Pond", L"Title", L"Minimise", L"Go", L"Off"}));
    // set holds the state bits that must be on; clear holds the bits that must be off.
    struct Case { const wchar_t* control; LONG role; LONG set; LONG clear; };
    const Case cases[] = {
        {L"icon", ROLE_SYSTEM_GRAPHIC, STATE_SYSTEM_READONLY, STATE_SYSTEM_FOCUSABLE},
        {L"title", ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, STATE_SYSTEM_FOCUSABLE},
        {L"go", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE},
        {L"off", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_FOCUSABLE},
        {L"offer", ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_FOCUSABLE},
    };
    for (const Case& c : cases) {
        CControlUI* control = host.Find(c.control);
        // Each control is read by its id, including the hidden check box that Children leaves out.
        const Element e = Read(host.pm.AccessibleId(control));
        EXPECT_EQ(e.role, c.role) << c.control;
        EXPECT_EQ(e.state & c.set, c.set) << c.control;
        EXPECT_EQ(e.state & c.clear, 0) << c.control;
    }
    // The first tab stop has the focus after the first paint.
    const LONG go = host.pm.AccessibleId(host.Find(L"go"));
    // min comes first in tree order among the focusable controls, so it holds the focus rather
    // than go.
    EXPECT_TRUE(Read(host.pm.AccessibleId(host.Find(L"min"))).state & STATE_SYSTEM_FOCUSED);
    EXPECT_FALSE(Read(go).state & STATE_SYSTEM_FOCUSED);

    // Where it is on the screen, and what is at a point.
    LONG x, y, w, h;
    // accLocation answers in screen coordinates. go sits at 10,10 inside a page placed at 0,50, so
    // it is at 10,60 in the client area and measures 100 by 30.
    ASSERT_HRESULT_SUCCEEDED(acc->accLocation(&x, &y, &w, &h, Child(go)));
    POINT origin{0, 0};
    ::ClientToScreen(host.GetHWND(), &origin);
    EXPECT_EQ(x, origin.x + 10);
    EXPECT_EQ(y, origin.y + 60);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 30);
    VARIANT hit;
    // The client point 50,75 is 40,25 within the page, which lies inside go.
    ASSERT_HRESULT_SUCCEEDED(acc->accHitTest(origin.x + 50, origin.y + 75, &hit));
    EXPECT_EQ(hit.lVal, go);
    // A blank spot on the page answers CHILDID_SELF, the root object itself.
    ASSERT_HRESULT_SUCCEEDED(acc->accHitTest(origin.x + 5, origin.y + 150, &hit)); // on the page, no control
    EXPECT_EQ(hit.lVal, CHILDID_SELF);
    VARIANT next;
    // The hidden check box lies between go and Off in the tree, but navigation skips it.
    ASSERT_EQ(acc->accNavigate(NAVDIR_NEXT, Child(go), &next), S_OK);
    EXPECT_EQ(Read(next.lVal).name, L"Off");
}

TEST_F(ScreenReader, AnotherPageIsReadWithTheBarsValueAsAPercentage) {
    // The second page is selected and painted before the children are read.
    host.Find<CTabLayoutUI>(L"tabs")->SelectItem(1);
    host.Paint();
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Frog Pond", L"Title", L"Minimise", L"Working", L"Progress"}));
    const Element bar = Read(host.pm.AccessibleId(host.Find(L"bar")));
    EXPECT_EQ(bar.role, ROLE_SYSTEM_PROGRESSBAR);
    // The value is expressed as a percentage of the range: (50 - 0) / (200 - 0) = 25%.
    EXPECT_EQ(bar.value, L"25%"); // 50 of 0..200
}

TEST_F(ScreenReader, DefaultActionPressesTheButtonAfterTheCallReturns) {
    const LONG go = host.pm.AccessibleId(host.Find(L"go"));
    BSTR action = nullptr;
    acc->get_accDefaultAction(Child(go), &action);
    // The default action's name is compared with the fixed text the library gives buttons.
    EXPECT_EQ(Take(action), L"按下");
    ASSERT_EQ(acc->accDoDefaultAction(Child(go)), S_OK);
    EXPECT_EQ(host.Count(L"click"), 0); // posted: a box the click opens cannot hold the caller
    // The click reaches the host only once the posted message is dispatched.
    Pump(100);
    ASSERT_EQ(host.Count(L"click"), 1);
    EXPECT_EQ(host.notes.back().sender, L"go");

    // A disabled button and a text have nothing to do.
    EXPECT_EQ(acc->accDoDefaultAction(Child(host.pm.AccessibleId(host.Find(L"off")))), E_FAIL);
    EXPECT_EQ(acc->accDoDefaultAction(Child(host.pm.AccessibleId(host.Find(L"title")))), DISP_E_MEMBERNOTFOUND);
    // Pumping again shows that neither refused call posted a click late.
    Pump(50);
    EXPECT_EQ(host.Count(L"click"), 1);
}

TEST_F(ScreenReader, AClientThatOutlivesTheWindowGetsErrorsNotACrash) {
    // The window and its paint manager are gone; the client still holds the object.
    auto* own = new Host;
    ASSERT_TRUE(own->Build(kPages));
    own->Paint();
    // The fixture's own object is released before acc is pointed at the new window's object.
    acc->Release();
    acc = nullptr;
    ASSERT_HRESULT_SUCCEEDED(::ObjectFromLresult(own->Send(WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)),
                                                 IID_IAccessible, 0, reinterpret_cast<void**>(&acc)));
    IEnumVARIANT* children = nullptr;
    // The enumerator is taken from the same object before the window goes, so it too outlives it.
    ASSERT_HRESULT_SUCCEEDED(acc->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&children)));
    // Destroys the window and its paint manager. Every later call must detect this and return
    // CO_E_OBJNOTCONNECTED.
    delete own;
    LONG count = -1;
    EXPECT_EQ(acc->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    BSTR name = nullptr;
    EXPECT_EQ(acc->get_accName(Child(1), &name), CO_E_OBJNOTCONNECTED);
    VARIANT hit;
    EXPECT_EQ(acc->accHitTest(0, 0, &hit), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc->accDoDefaultAction(Child(1)), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(children->Reset(), CO_E_OBJNOTCONNECTED);
    children->Release();
}

// WinEvents as a screen reader hears them, out of context.
std::vector<std::pair<DWORD, LONG>> g_heard;
// Out-of-context callbacks arrive through this thread's message loop, so events are collected only
// while Pump runs. Only client-area events are kept.
void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD) {
    if (object == OBJID_CLIENT) g_heard.emplace_back(event, child);
}

TEST_F(ScreenReader, TextsPagesAndTheBarAreAnnouncedTheBarAtMostFourTimesASecond) {
    // The range REORDER..VALUECHANGE also covers NAMECHANGE. The hook listens to every thread of
    // this process.
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_REORDER, EVENT_OBJECT_VALUECHANGE, nullptr, Heard,
                                           ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    g_heard.clear();
    host.Find<CTabLayoutUI>(L"tabs")->SelectItem(1);
    host.Find(L"status")->SetText(L"Downloaded 1 MB");
    auto* bar = host.Find<CProgressUI>(L"bar");
    // The values 60, 65, ..., 160 make 21 changes.
    for (int v = 60; v <= 160; v += 5) bar->SetValue(v); // 21 changes at once
    // 400 ms is long enough for the held-back last value of the bar to be sent.
    Pump(400);
    ::UnhookWinEvent(hook);

    const LONG status = host.pm.AccessibleId(host.Find(L"status")), barId = host.pm.AccessibleId(bar);
    int reorders = 0, names = 0, values = 0;
    for (const auto& e : g_heard) {
        reorders += e.first == EVENT_OBJECT_REORDER && e.second == CHILDID_SELF;
        names += e.first == EVENT_OBJECT_NAMECHANGE && e.second == status;
        values += e.first == EVENT_OBJECT_VALUECHANGE && e.second == barId;
    }
    EXPECT_EQ(reorders, 1);
    EXPECT_EQ(names, 1);
    // At most four a second means a 250 ms gap. The first change is announced at once and the last
    // one after the gap.
    EXPECT_EQ(values, 2); // the first at once, the last after the gap
    // The bar ends at 160 of 0..200, which is 80%.
    EXPECT_EQ(Read(barId).value, L"80%");
}

} // namespace
