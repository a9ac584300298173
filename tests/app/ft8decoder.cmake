# The FT8 decoder switch on menu 1 F4 and its decode lines in the window.
kr_add_test(NAME tst_mainwidgetft8 SOURCES tst_mainwidgetft8.cpp mainwidgettest.h LIBS kr_app LABELS concurrency)
