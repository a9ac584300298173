kr_add_test(NAME tst_valsaconfig SOURCES tst_valsaconfig.cpp LIBS kr_platform)
