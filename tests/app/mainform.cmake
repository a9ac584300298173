kr_add_test(NAME tst_mainform SOURCES tst_mainform.cpp LIBS kr_app)
kr_add_test(NAME tst_mfkmenu SOURCES tst_mfkmenu.cpp LIBS kr_appcore)
