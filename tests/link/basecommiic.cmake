kr_add_test(NAME tst_basecommiic SOURCES tst_basecommiic.cpp fakei2cbus.h LIBS kr_link LABELS concurrency)
