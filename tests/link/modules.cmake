kr_add_test(NAME tst_uartandi2cmodules SOURCES tst_uartandi2cmodules.cpp fakei2cbus.h LIBS kr_link util)
