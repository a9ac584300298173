kr_add_test(NAME tst_vpaths SOURCES tst_vpaths.cpp LIBS kr_platform)
