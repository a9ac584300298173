# The window's display tick: driven pass by pass, and end to end against the
# simulated board.
kr_add_test(NAME tst_mainwidgettick SOURCES tst_mainwidgettick.cpp mainwidgettest.h LIBS kr_app)
