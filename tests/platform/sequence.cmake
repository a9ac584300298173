kr_add_test(NAME tst_vcommandsequence SOURCES tst_vcommandsequence.cpp LIBS kr_platform LABELS concurrency)
