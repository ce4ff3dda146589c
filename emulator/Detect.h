#pragma once
#include "stage/InstallContext.h"

#include <string>

// A registry value of the emulator's keys, tried in the main key first and
// the China edition's key second; empty when nothing usable was found.
std::wstring ReadEmulatorRegistryPath(const std::wstring& valueName, bool mustExist,
                                      const std::wstring& requiredFile1,
                                      const std::wstring& requiredFile2);

enum class EmulatorFound {
    Absent,    // none, or one that is not usable
    Present,   // usable and recent enough
    Outdated,  // usable, but older than the setup accepts: the user is asked
};

// Looks for a usable emulator and fills the emulator folders of the run's record.
EmulatorFound DetectEmulator(InstallContext& ctx);
