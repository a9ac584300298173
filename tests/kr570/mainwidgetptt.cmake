# The built-in PTT's release over every kind of window (under Xvfb).
kr_add_test(NAME tst_mainwidgetptt SOURCES tst_mainwidgetptt.cpp mainwidgettest.h LIBS kr_kr570 GUI SPLIT
            TIMEOUT 900 LABELS concurrency)
