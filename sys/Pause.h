#pragma once

namespace sys {

// Every deliberate pause of the setup (between two checks, in a countdown,
// before another try) goes through here: Sleep(milliseconds), unless a unit
// test has set a hook. The product never sets one, so it always waits the
// full time its callers give.
void Pause(unsigned long milliseconds);

// Unit tests only: Pause calls hook instead, which sees what was asked and may
// wait less; nullptr sleeps again.
using PauseHook = void (*)(unsigned long milliseconds);
void SetPauseHook(PauseHook hook);

}  // namespace sys
