kr_add_test(NAME tst_mainform SOURCES tst_mainform.cpp LIBS kr_kr570 LABELS concurrency)
