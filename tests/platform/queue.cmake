kr_add_test(NAME tst_vcommandqueue SOURCES tst_vcommandqueue.cpp LIBS kr_platform LABELS concurrency)
