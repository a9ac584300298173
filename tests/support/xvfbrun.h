#pragma once

// Tests that draw OpenGL widgets run under a private X server with Mesa:
// the first call re-runs the process under xvfb-run (on a free display
// number of its own) with software GL, unless `marker` is already set in the
// environment, which means it runs there. Without xvfb-run it returns and
// the process goes on offscreen, where GL cases skip (glAvailable).
#include "krtest.h"

namespace krtest {

void reexecUnderXvfb(int argc, char** argv, const char* marker);

// Whether an OpenGL context can be made current here.
bool glAvailable();

} // namespace krtest

// main() of a widget test run under xvfb-run (offscreen without it).
#define KR_TEST_MAIN_XVFB(TestObject, marker)            \
    int main(int argc, char** argv)                      \
    {                                                    \
        krtest::reexecUnderXvfb(argc, argv, marker);     \
        krtest::setUpSysroot();                          \
        QApplication app(argc, argv);                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);         \
        TestObject tc;                                   \
        QTEST_SET_MAIN_SOURCE_PATH                       \
        return QTest::qExec(&tc, argc, argv);            \
    }
