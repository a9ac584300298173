# The decoder workers: KISS FFT real transforms for the power map and ALSA
# for their own capture device.
pkg_check_modules(KR_FT8_KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
pkg_check_modules(KR_FT8_ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(kr_ft8 PUBLIC PkgConfig::KR_FT8_KISSFFT PkgConfig::KR_FT8_ALSA)
