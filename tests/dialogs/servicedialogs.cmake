# Factory calibration and SWR sweep.
kr_add_test(NAME tst_dialogfactorymode SOURCES tst_dialogfactorymode.cpp LIBS kr_dialogs LABELS concurrency)
kr_add_test(NAME tst_dialogswrscanner SOURCES tst_dialogswrscanner.cpp LIBS kr_dialogs_swr LABELS concurrency)
