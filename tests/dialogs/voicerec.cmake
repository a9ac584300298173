# Voice-message recorder against the simulated capture and playback devices.
kr_add_test(NAME tst_dialogvoicerec SOURCES tst_dialogvoicerec.cpp LIBS kr_dialogs kr_audiofixture LABELS concurrency)
