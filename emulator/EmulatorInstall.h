#pragma once
#include "stage/StageHost.h"

// Installs the downloaded emulator package on the drive the disk-space check
// chose; the worker ends the stage with ProgressMessage::PlayerInstalled.
void StartEmulatorInstall(const StageHostRef& host);
