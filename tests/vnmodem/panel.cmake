# The modem panel offscreen, its engine on the simulated devices. Its cases
# together outlast one entry's limit on a loaded machine: one entry each.
kr_add_test(NAME tst_dialogmodem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dialogmodem.cpp
    ${CMAKE_SOURCE_DIR}/tests/audio/audiotestutil.h LIBS kr_vnmodem kr_audiofixture SPLIT TIMEOUT 300 LABELS concurrency)
target_include_directories(tst_dialogmodem PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_dialogmodem asound_module_pcm_krsim)
