kr_add_fuzz_target(NAME ft8decode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ft8decode.cpp LIBS kr_ft8)
