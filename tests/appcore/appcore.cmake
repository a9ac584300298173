# The window-free library both programs link.
kr_add_test(NAME tst_vmanufacturingfile SOURCES tst_vmanufacturingfile.cpp LIBS kr_appcore)
kr_add_test(NAME tst_vinfopopup SOURCES tst_vinfopopup.cpp LIBS kr_appcore GUI)
kr_add_test(NAME tst_vparamsnapshot SOURCES tst_vparamsnapshot.cpp LIBS kr_appcore Qt5::Sql)
kr_add_test(NAME tst_vradioactions SOURCES tst_vradioactions.cpp LIBS kr_appcore Qt5::Sql)
kr_add_test(NAME tst_vformparts SOURCES tst_vformparts.cpp LIBS kr_appcore GUI)
kr_add_test(NAME tst_mfkmenu SOURCES tst_mfkmenu.cpp LIBS kr_appcore)
