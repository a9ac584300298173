kr_add_fuzz_target(NAME commandline SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/commandline.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_platform)
