# The remote server's CI-V listener and audio server, on loopback only.
kr_add_test(NAME tst_vudpciv SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vudpciv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udppeer.h LIBS kr_vnnetwork LABELS concurrency)
kr_add_test(NAME tst_vudpaudio SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vudpaudio.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udppeer.h LIBS kr_vnnetwork kr_audiofixture LABELS concurrency TIMEOUT 120)
add_dependencies(tst_vudpaudio asound_module_pcm_krsim)
