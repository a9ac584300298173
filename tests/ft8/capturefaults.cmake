# Every capture reader at once (receive-audio tap, FT8 decoder, modem engine)
# on the simulated device while stalls, suspends, failing reads and over-runs
# are injected.
kr_add_test(NAME tst_capturefaults SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_capturefaults.cpp
    ${CMAKE_SOURCE_DIR}/tests/audio/audiotestutil.h
    LIBS kr_ft8 kr_vnmodem kr_audio kr_ft8signal kr_modemfixture kr_audiofixture LABELS concurrency TIMEOUT 600)
target_include_directories(tst_capturefaults PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_capturefaults asound_module_pcm_krsim)
