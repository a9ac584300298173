# The player's thread ends a clip and runs its end hook without the owner.
kr_add_test(NAME tst_vthreadedplayer SOURCES tst_vthreadedplayer.cpp audiotestutil.h LIBS kr_audio kr_audiofixture
    LABELS concurrency)
add_dependencies(tst_vthreadedplayer asound_module_pcm_krsim)
