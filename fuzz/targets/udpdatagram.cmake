kr_add_fuzz_target(NAME udpdatagram SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/udpdatagram.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_vnnetwork)
