kr_add_fuzz_target(NAME nmcliconnections SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nmcliconnections.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_wireless)
