kr_add_fuzz_target(NAME wlanaccesspoint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wlanaccesspoint.cpp LIBS kr_wireless)
