# System menu, language dialog and system information.
kr_add_test(NAME tst_vradiosystemsetting SOURCES tst_vradiosystemsetting.cpp dialogtest.h LIBS kr_dialogs)
kr_add_test(NAME tst_dialoglanguagesetting SOURCES tst_dialoglanguagesetting.cpp dialogtest.h LIBS kr_dialogs)
# The newer program's version text, as that program compiles it in.
kr_add_test(NAME tst_dialogsysteminfo SOURCES tst_dialogsysteminfo.cpp dialogtest.h
            ${CMAKE_SOURCE_DIR}/kr570/version/kr570version.qrc LIBS kr_dialogs LABELS concurrency)
