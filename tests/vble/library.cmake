kr_add_test(NAME tst_vbleparser SOURCES tst_vbleparser.cpp LIBS kr_vble)
kr_add_test(NAME tst_vbleutility SOURCES tst_vbleutility.cpp LIBS kr_vble)
kr_add_test(NAME tst_vblelogger SOURCES tst_vblelogger.cpp LIBS kr_vble)
