# Bluetooth panel and its "Please Wait" pop-up (the Chinese texts come from
# the embedded translations; the panel test opens it from the system menu).
kr_add_test(NAME tst_dialogbtexec SOURCES tst_dialogbtexec.cpp LIBS kr_wireless kr_translations GUI)
kr_add_test(NAME tst_dialogbluetoothsetting SOURCES tst_dialogbluetoothsetting.cpp LIBS kr_wireless kr_dialogs GUI
    TIMEOUT 300 LABELS concurrency)
