# Bytes of Bluetooth characteristic values through the library's reader.
kr_add_fuzz_target(NAME vbleparser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vbleparser.cpp LIBS kr_vble)
