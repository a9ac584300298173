# The older window's Wi-Fi indicator on a mocked NetworkManager.
kr_add_test(NAME tst_kr530wifi SOURCES tst_kr530wifi.cpp LIBS kr_kr530 Qt5::DBus Qt5::Sql GUI TIMEOUT 300)
