kr_add_fuzz_target(NAME workparams SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/workparams.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_params)
