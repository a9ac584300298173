kr_add_fuzz_target(NAME civframes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/civframes.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_cat kr_params)
