kr_add_fuzz_target(NAME boardblocks SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/boardblocks.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_link kr_params)
