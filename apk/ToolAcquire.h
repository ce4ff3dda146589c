#pragma once

// Makes sure the packaging tool is present, then reports the runtime ready
// (WM_SETUP_RUNTIME_READY) to the main window from a worker thread.
void StartToolAcquisition();
