# The memory-channel list and the twin-filter panel.
kr_add_test(NAME tst_vradiofiltersetting SOURCES tst_vradiofiltersetting.cpp dialogtest.h eventrecorder.h LIBS kr_dialogs)
kr_add_test(NAME tst_vradiochsetting SOURCES tst_vradiochsetting.cpp dialogtest.h eventrecorder.h LIBS kr_dialogs)
