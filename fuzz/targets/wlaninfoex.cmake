kr_add_fuzz_target(NAME wlaninfoex SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wlaninfoex.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_wireless)
