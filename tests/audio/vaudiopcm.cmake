kr_add_test(NAME tst_vaudiopcm SOURCES tst_vaudiopcm.cpp audiotestutil.h LIBS kr_audio kr_audiofixture
    LABELS concurrency)
add_dependencies(tst_vaudiopcm asound_module_pcm_krsim)
