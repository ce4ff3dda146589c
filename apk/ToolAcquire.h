#pragma once
#include "stage/StageHost.h"

// Makes sure the packaging tool is present, then ends the stage with
// ProgressMessage::RuntimeReady, on a worker thread.
void StartToolAcquisition(const StageHostRef& host);

// The same without texts, on the caller's thread (the .NET worker runs it while
// the .NET installer runs): fetched and unpacked when missing, failures silent.
void AcquirePackagingToolQuietly(InstallContext& ctx);
