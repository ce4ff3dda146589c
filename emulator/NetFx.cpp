#include "emulator/NetFx.h"
#include "UiLib/Utils/Handles.h"

bool IsNetFxInstalled() {
    static const wchar_t* const keys[] = {L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4",
                                          L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4.0"};
    for (const wchar_t* k : keys) {
        RegKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, k, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) return true;
    }
    return false;
}
