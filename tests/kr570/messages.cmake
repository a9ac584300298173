# Message keys: text macros and voice messages.
kr_add_test(NAME tst_mainwidgetmessages SOURCES tst_mainwidgetmessages.cpp mainwidgettest.h LIBS kr_kr570 kr_audiofixture
    LABELS concurrency)
