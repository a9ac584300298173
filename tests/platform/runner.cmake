kr_add_test(NAME tst_vcommandline SOURCES tst_vcommandline.cpp LIBS kr_platform)
kr_add_test(NAME tst_vcommandrunner SOURCES tst_vcommandrunner.cpp LIBS kr_platform LABELS concurrency)
