#pragma once
#include "stage/StageHost.h"

// Makes sure the packaging tool is present, then ends the stage with
// ProgressMessage::RuntimeReady, on a worker thread.
void StartToolAcquisition(const StageHostRef& host);
