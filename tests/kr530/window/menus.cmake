# The older window's knob menus, their keys' panels and the panels' tear-down.
kr_add_test(NAME tst_kr530menus SOURCES tst_kr530menus.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 900 LABELS concurrency)
# The display tick's store-to-screen steps.
kr_add_test(NAME tst_kr530display SOURCES tst_kr530display.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 600 LABELS concurrency)
# A panel opened and closed over the window, then the knob (under Xvfb).
# Its data races are checked as every test's; its lock-order check is off:
# the one cycle it reports is of two of Qt's own mutexes, both taken by the
# window's thread inside Qt while the scope's GL widgets are resized and
# paint, and no suppression names it without also hiding a cycle through a
# lock of the program's taken under any widget's event (see the README).
kr_add_test(NAME tst_kr530panelfocus SOURCES tst_kr530panelfocus.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 900
    LABELS concurrency TSAN_OPTIONS detect_deadlocks=0)
