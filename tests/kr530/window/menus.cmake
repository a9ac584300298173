# The older window's knob menus, their keys' panels and the panels' tear-down.
kr_add_test(NAME tst_kr530menus SOURCES tst_kr530menus.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 900 LABELS concurrency)
# The display tick's store-to-screen steps.
kr_add_test(NAME tst_kr530display SOURCES tst_kr530display.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 600 LABELS concurrency)
# A panel opened and closed over the window, then the knob (under Xvfb).
kr_add_test(NAME tst_kr530panelfocus SOURCES tst_kr530panelfocus.cpp LIBS kr_kr530 Qt5::Sql GUI TIMEOUT 900)
