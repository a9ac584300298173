kr_add_test(NAME tst_mainwidgetmemfilter SOURCES tst_mainwidgetmemfilter.cpp mainwidgettest.h LIBS kr_app)
