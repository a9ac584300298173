# Factory reset: the two-press arming and the erase under a sysroot.
kr_add_test(NAME tst_dialogfactoryreset SOURCES tst_dialogfactoryreset.cpp dialogtest.h LIBS kr_dialogs
    LABELS concurrency)
