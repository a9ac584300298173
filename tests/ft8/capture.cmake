# FT8 decoder against the simulated capture device: the capture worker's
# windows, a decoded fixture, and a missing fixture.
kr_add_test(NAME tst_ftxmodemaudio SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ftxmodemaudio.cpp
    LIBS kr_ft8 kr_ft8signal kr_audiofixture LABELS concurrency)
target_include_directories(tst_ftxmodemaudio PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_ftxmodemaudio asound_module_pcm_krsim)
