kr_add_fuzz_target(NAME wbreplies SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wbreplies.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_wbreceiver)
