kr_add_fuzz_target(NAME ft8unpack SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ft8unpack.cpp LIBS kr_ft8)
