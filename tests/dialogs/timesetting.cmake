# Date, time and NTP dialog, with the embedded translations.
kr_add_test(NAME tst_dialogtimesetting SOURCES tst_dialogtimesetting.cpp dialogtest.h LIBS kr_dialogs kr_translations)
