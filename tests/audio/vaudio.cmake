kr_add_test(NAME tst_vaudio SOURCES tst_vaudio.cpp audiotestutil.h LIBS kr_audio kr_audiofixture
    LABELS concurrency)
add_dependencies(tst_vaudio asound_module_pcm_krsim)
