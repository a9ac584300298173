kr_add_test(NAME tst_xmodem SOURCES tst_xmodem.cpp LIBS kr_link LABELS concurrency)
