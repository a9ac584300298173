kr_add_fuzz_target(NAME voicewavheader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/voicewavheader.cpp LIBS kr_audio)
