kr_add_test(NAME tst_mainwidgetmemfilter SOURCES tst_mainwidgetmemfilter.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
# A panel opened and closed over the window, then the knob (under Xvfb).
kr_add_test(NAME tst_mainwidgetpanelfocus SOURCES tst_mainwidgetpanelfocus.cpp mainwidgettest.h LIBS kr_kr570 GUI
            TIMEOUT 900 LABELS concurrency)
