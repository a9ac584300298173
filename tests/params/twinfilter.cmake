kr_add_test(NAME tst_vtwinfilter SOURCES tst_vtwinfilter.cpp LIBS kr_params)
