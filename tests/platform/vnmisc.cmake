kr_add_test(NAME tst_vnmisc SOURCES tst_vnmisc.cpp LIBS kr_platform LABELS concurrency)
