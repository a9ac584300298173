#pragma once

class VParamAdmin;

// The end of the program after a fatal device error (the receive-audio
// capture gave up): the parameters are written back, the device is given a
// moment to settle, and every event loop ends with a non-zero status, so the
// service manager sees a failure and restarts the program. main() then tears
// the window down in the normal order.
namespace vfatalerror {

constexpr int kFatalErrorExitStatus = 1;
constexpr int kFatalErrorPauseMs = 1000;

void resetApp(VParamAdmin* store, int code);

} // namespace vfatalerror
