kr_add_test(NAME tst_uifwupgrade SOURCES tst_uifwupgrade.cpp bootloaderstandin.h LIBS kr_dialogs LABELS concurrency)
