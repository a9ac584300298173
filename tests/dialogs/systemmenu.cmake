# System menu, language dialog and system information.
kr_add_test(NAME tst_vradiosystemsetting SOURCES tst_vradiosystemsetting.cpp dialogtest.h LIBS kr_dialogs)
kr_add_test(NAME tst_dialoglanguagesetting SOURCES tst_dialoglanguagesetting.cpp dialogtest.h LIBS kr_dialogs)
kr_add_test(NAME tst_dialogsysteminfo SOURCES tst_dialogsysteminfo.cpp dialogtest.h LIBS kr_dialogs)
