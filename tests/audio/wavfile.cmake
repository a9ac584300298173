kr_add_test(NAME tst_vwavfile SOURCES tst_vwavfile.cpp LIBS kr_audio)
kr_add_test(NAME tst_vaudioplayer SOURCES tst_vaudioplayer.cpp audiotestutil.h LIBS kr_audio kr_audiofixture Qt5::Widgets
    LABELS concurrency)
add_dependencies(tst_vaudioplayer asound_module_pcm_krsim)
