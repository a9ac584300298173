# The older window's Wi-Fi indicator on a mocked NetworkManager.
kr_add_test(NAME tst_kr530wifi WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530wifi.cpp LIBS kr_kr530 Qt5::DBus Qt5::Sql GUI TIMEOUT 300 LABELS concurrency)
