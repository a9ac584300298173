kr_add_test(NAME tst_mainwidget SOURCES tst_mainwidget.cpp mainwidgettest.h LIBS kr_app)
