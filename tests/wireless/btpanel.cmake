# Bluetooth panel and its "Please Wait" pop-up (the Chinese texts come from
# the program's embedded translations).
kr_add_test(NAME tst_dialogbtexec SOURCES tst_dialogbtexec.cpp LIBS kr_wireless kr_kr570 GUI)
kr_add_test(NAME tst_dialogbluetoothsetting SOURCES tst_dialogbluetoothsetting.cpp LIBS kr_wireless kr_kr570 GUI
    TIMEOUT 300)
