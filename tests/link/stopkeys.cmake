kr_add_test(NAME tst_vtransmitstopkeys SOURCES tst_vtransmitstopkeys.cpp LIBS kr_link LABELS concurrency)
