#pragma once
#include <cstdint>
#include <string>

// The relaunch hand-over on the command line: one copy of the setup replaces
// another copy's file and restarts it.
enum class HandoverForm { None, Wait, Replace };

struct HandoverRequest {
    HandoverForm form = HandoverForm::None;
    intptr_t handle = 0;     // process handle inherited from the starter
    std::wstring target;     // Replace only
    std::wstring source;     // Replace only
};

// argc counts the program name; tail is the command line after it.
HandoverRequest ParseHandover(int argc, const std::wstring& tail);

// Decimal like the C runtime's conversion: leading blanks, a sign, digits.
intptr_t ParseHandleValue(const std::wstring& text);

// Waits for the predecessor; for Replace, swaps the file, restarts the target
// and ends the process. Returns only for None and Wait.
void RunHandover(const HandoverRequest& request);
