kr_add_fuzz_target(NAME paramtable SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/paramtable.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_params)
