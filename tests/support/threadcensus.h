#pragma once

// The thread checker's build runs the tests labelled `concurrency`, and only
// those: a test outside the label that starts a thread would cross threads
// unchecked. So a test whose registration leaves it outside the label
// (kr_add_test sets KR_TEST_NO_THREADS=1 in its environment) is ended as
// soon as code of this build starts a thread: the program's libraries or
// the test's own, directly (std::thread, QThread, std::async) or through a
// library that starts it for its caller (Qt's thread pool, GLib's
// g_thread_new). Threads a library starts for its own work (QtTest's
// watchdog, GDBus's worker, Qt's D-Bus thread) are not counted. The start is
// seen at pthread_create, which the test executable defines and passes on.
namespace krtest {

// Reads the environment once: called by setUpSysroot, before any case.
void armThreadCensus();

} // namespace krtest
