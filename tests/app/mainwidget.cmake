kr_add_test(NAME tst_mainwidget SOURCES tst_mainwidget.cpp mainwidgettest.h LIBS kr_app)
kr_add_test(NAME tst_mainwidgetvfo SOURCES tst_mainwidgetvfo.cpp mainwidgettest.h LIBS kr_app)
kr_add_test(NAME tst_mainwidgetscope SOURCES tst_mainwidgetscope.cpp mainwidgettest.h LIBS kr_app Qt5::Sql)
kr_add_test(NAME tst_mainwidgetmenus SOURCES tst_mainwidgetmenus.cpp mainwidgettest.h LIBS kr_app)
