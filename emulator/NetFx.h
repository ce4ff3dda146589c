#pragma once

// True when a .NET Framework v4 runtime is registered.
bool IsNetFxInstalled();
