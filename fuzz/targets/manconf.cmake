kr_add_fuzz_target(NAME manconf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/manconf.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_appcore)
