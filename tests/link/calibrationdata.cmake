kr_add_test(NAME tst_calibrationdata SOURCES tst_calibrationdata.cpp LIBS kr_link)
