# The recorder's thread and its owner both finish the message file.
kr_add_test(NAME tst_vthreadedrecorder SOURCES tst_vthreadedrecorder.cpp audiotestutil.h LIBS kr_audio kr_audiofixture
    LABELS concurrency)
add_dependencies(tst_vthreadedrecorder asound_module_pcm_krsim)
