kr_add_test(NAME tst_mainwidgetlabels SOURCES tst_mainwidgetlabels.cpp mainwidgettest.h LIBS kr_kr570 SPLIT LABELS concurrency)
