# Factory reset: the two-press arming, the erase under a sysroot, its hold of
# the air and a quit while it runs.
kr_add_test(NAME tst_dialogfactoryreset SOURCES tst_dialogfactoryreset.cpp dialogtest.h LIBS kr_dialogs kr_appcore
    LABELS concurrency)
