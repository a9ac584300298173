# Wi-Fi panel: settings-file names, access-point records, the form and keys,
# settings files and the nmcli sequences.
kr_add_test(NAME tst_wlansettingsname SOURCES tst_wlansettingsname.cpp LIBS kr_wireless)
kr_add_test(NAME tst_accesspointprop SOURCES tst_accesspointprop.cpp LIBS kr_wireless)
kr_add_test(NAME tst_dialogwlansetting SOURCES tst_dialogwlansetting.cpp wlanpaneltest.h LIBS kr_wireless LABELS concurrency)
# Every case runs nmcli (the stand-in, a shell script) eight times or more:
# one entry per function, each with room for a loaded two-core machine.
kr_add_test(NAME tst_wlanconnect SOURCES tst_wlanconnect.cpp wlanpaneltest.h LIBS kr_wireless SPLIT TIMEOUT 600
    LABELS concurrency)
kr_add_test(NAME tst_wlanmonitor SOURCES tst_wlanmonitor.cpp wlanpaneltest.h LIBS kr_wireless TIMEOUT 240 LABELS concurrency)
# Switching Wi-Fi with slow switch-off commands (held stand-ins).
kr_add_test(NAME tst_wlanpowerswitch SOURCES tst_wlanpowerswitch.cpp wlanpaneltest.h LIBS kr_wireless TIMEOUT 400 LABELS concurrency)
# The readers' connect to the system bus while the bus daemon stands.
kr_add_test(NAME tst_wlannetworkreader SOURCES tst_wlannetworkreader.cpp LIBS kr_wireless TIMEOUT 300 LABELS concurrency)
