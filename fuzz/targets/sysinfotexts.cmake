kr_add_fuzz_target(NAME sysinfotexts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sysinfotexts.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp LIBS kr_dialogs)
