# Voice-message player against the simulated playback device.
kr_add_test(NAME tst_dialogvoicecall SOURCES tst_dialogvoicecall.cpp LIBS kr_dialogs kr_audiofixture
    LABELS concurrency)
