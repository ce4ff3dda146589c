#pragma once
#include "UiLib/UiLib.h"

// Decorative window behind the main window that draws its drop shadow.
class CShadowWnd : public UiLib::CWindowWnd, public UiLib::INotifyUI {
public:
    const wchar_t* GetWindowClassName() const override { return L"UIShadowWind"; }
    UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(UiLib::TNotifyUI&) override {}
    // The main window's scale, which it is drawn at.
    void SetDpi(int dpi) { pm_.SetDpi(dpi); }

private:
    UiLib::CPaintManagerUI pm_;
};
