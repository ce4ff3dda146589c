#pragma once
#include "stage/StageHost.h"

#include <string>

// A registry value of the emulator's keys, tried in the main key first and
// the China edition's key second; empty when nothing usable was found.
std::wstring ReadEmulatorRegistryPath(const std::wstring& valueName, bool mustExist,
                                      const std::wstring& requiredFile1,
                                      const std::wstring& requiredFile2);

// True when a usable and accepted emulator is installed; fills the emulator
// folders of the install context. May ask whether to upgrade an old one.
bool DetectEmulator(StageHost& host);
