kr_add_test(NAME tst_modifyvalue SOURCES tst_modifyvalue.cpp LIBS kr_params)
