# The window's texts after a damaged-store start and a language switch.
kr_add_test(NAME tst_mainwidgetshownstate SOURCES tst_mainwidgetshownstate.cpp mainwidgettest.h LIBS kr_kr570 Qt5::Sql LABELS concurrency)
