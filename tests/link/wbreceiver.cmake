kr_add_test(NAME tst_vwbreceiver SOURCES tst_vwbreceiver.cpp LIBS kr_wbreceiver util LABELS concurrency)
