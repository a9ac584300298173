kr_add_test(NAME tst_venableflag SOURCES tst_venableflag.cpp LIBS kr_platform)
