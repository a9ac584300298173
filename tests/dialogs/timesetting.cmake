# Date, time and NTP dialog, with the embedded translations. SPLIT: the
# clock's cases wait for the date stand-in's writes, and together they need
# longer than one entry's time on a loaded machine.
kr_add_test(NAME tst_dialogtimesetting SOURCES tst_dialogtimesetting.cpp dialogtest.h LIBS kr_dialogs kr_translations
            SPLIT LABELS concurrency)
