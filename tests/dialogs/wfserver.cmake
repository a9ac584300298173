# Remote-server settings and its INI file.
kr_add_test(NAME tst_dialogwfserversetting SOURCES tst_dialogwfserversetting.cpp dialogtest.h LIBS kr_dialogs
    LABELS concurrency)
