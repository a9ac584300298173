# FT8 decode worker: one pass over generated windows, the duplicate table,
# the SNR rule and the line format.
kr_add_test(NAME tst_ftxmodemworker SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ftxmodemworker.cpp
    LIBS kr_ft8 kr_ft8signal LABELS concurrency)
# FT8 decoder: both workers in their threads, without a capture device.
kr_add_test(NAME tst_vftxmodem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vftxmodem.cpp
    LIBS kr_ft8 LABELS concurrency)
