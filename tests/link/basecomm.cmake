kr_add_test(NAME tst_basecomm SOURCES tst_basecomm.cpp LIBS kr_link util LABELS concurrency)
