kr_add_fuzz_target(NAME storerows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/storerows.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_params)
