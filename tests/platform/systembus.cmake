kr_add_test(NAME tst_vsystembus SOURCES tst_vsystembus.cpp LIBS kr_platform Qt5::DBus TIMEOUT 240)
