# The older loader's greeting and command exchange on a socket pair.
kr_add_test(NAME tst_fwloadergreeting SOURCES tst_fwloadergreeting.cpp LIBS kr_link LABELS concurrency)
