# Date, time and NTP dialog (the app library carries the translations).
kr_add_test(NAME tst_dialogtimesetting SOURCES tst_dialogtimesetting.cpp dialogtest.h LIBS kr_dialogs kr_kr570)
