kr_add_fuzz_target(NAME xmodemreplies SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xmodemreplies.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_link)
