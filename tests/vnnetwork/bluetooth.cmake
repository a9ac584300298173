kr_add_test(NAME tst_vbluetooth SOURCES tst_vbluetooth.cpp LIBS kr_vnnetwork TIMEOUT 240 LABELS concurrency)
