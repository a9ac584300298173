#pragma once

// Tests that draw OpenGL widgets run under a private X server with Mesa:
// the first call re-runs the process under xvfb-run (on a free display
// number of its own) with software GL, unless `marker` is already set in the
// environment, which means it runs there. Without xvfb-run it returns and
// the process goes on offscreen, where GL cases skip (glAvailable).
namespace krtest {

void reexecUnderXvfb(int argc, char** argv, const char* marker);

// Whether an OpenGL context can be made current here.
bool glAvailable();

} // namespace krtest
