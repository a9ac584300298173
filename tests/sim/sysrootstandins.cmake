kr_add_test(NAME tst_sysrootstandins SOURCES tst_sysrootstandins.cpp LIBS kr_platform LABELS concurrency)
