# Display settings, radio-setting pages and the fixed one-page menus.
kr_add_test(NAME tst_vradiodisplaysettings SOURCES tst_vradiodisplaysettings.cpp dialogtest.h LIBS kr_dialogs)
kr_add_test(NAME tst_vradiosetting SOURCES tst_vradiosetting.cpp dialogtest.h LIBS kr_dialogs)
