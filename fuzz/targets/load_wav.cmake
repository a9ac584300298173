kr_add_fuzz_target(NAME load_wav SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/load_wav.cpp LIBS kr_audio)
