kr_add_test(NAME tst_slip SOURCES tst_slip.cpp LIBS kr_link)
kr_add_test(NAME tst_reportframing SOURCES tst_reportframing.cpp LIBS kr_link)
