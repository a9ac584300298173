# The modem engine against the simulated ALSA devices (fixtures from the
# fixture writer with the program's own modulators).
kr_add_test(NAME tst_vnmodem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vnmodem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/modemsignals.h ${CMAKE_SOURCE_DIR}/tests/audio/audiotestutil.h
    LIBS kr_vnmodem kr_modemfixture LABELS concurrency TIMEOUT 300)
target_include_directories(tst_vnmodem PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/audio)
add_dependencies(tst_vnmodem asound_module_pcm_krsim)
