kr_add_test(NAME tst_mainwidgetmodem SOURCES tst_mainwidgetmodem.cpp mainwidgettest.h LIBS kr_kr570 LABELS concurrency)
