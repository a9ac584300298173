kr_add_test(NAME tst_mainwidgetinput SOURCES tst_mainwidgetinput.cpp mainwidgettest.h LIBS kr_app)
kr_add_test(NAME tst_mainwidgetactions SOURCES tst_mainwidgetactions.cpp mainwidgettest.h LIBS kr_app)
