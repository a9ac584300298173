# The UDP audio server: capture through the audio library's PCM record,
# Speex wide-band encoding (Debian: libspeex-dev).
pkg_check_modules(KR_SPEEX REQUIRED IMPORTED_TARGET speex)
target_link_libraries(kr_vnnetwork PUBLIC kr_audio PkgConfig::KR_SPEEX)
