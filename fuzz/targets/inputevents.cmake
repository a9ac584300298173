kr_add_fuzz_target(NAME inputevents SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inputevents.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_link kr_params)
