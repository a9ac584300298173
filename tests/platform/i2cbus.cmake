kr_add_test(NAME tst_vi2cbus SOURCES tst_vi2cbus.cpp LIBS kr_platform LABELS concurrency)
kr_add_test(NAME tst_vscaled SOURCES tst_vscaled.cpp LIBS kr_platform)
