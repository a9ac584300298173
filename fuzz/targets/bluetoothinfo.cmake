kr_add_fuzz_target(NAME bluetoothinfo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothinfo.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_vnnetwork)
