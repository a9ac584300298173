kr_add_fuzz_target(NAME profiletz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/profiletz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_dialogs)
