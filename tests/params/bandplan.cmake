kr_add_test(NAME tst_vbandplan SOURCES tst_vbandplan.cpp LIBS kr_params)
