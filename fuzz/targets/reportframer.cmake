kr_add_fuzz_target(NAME reportframer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reportframer.cpp LIBS kr_link)
