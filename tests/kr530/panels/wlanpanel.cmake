# The WLAN panel against a mocked NetworkManager and the nmcli stand-in.
kr_add_test(NAME tst_kr530wlanpanel SOURCES tst_kr530wlanpanel.cpp LIBS kr_kr530_panels GUI SPLIT TIMEOUT 600
    LABELS concurrency)
