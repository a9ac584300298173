# The CW keying line: libgpiod v1 on the radio.
pkg_check_modules(KR_GPIOD REQUIRED IMPORTED_TARGET libgpiod)
target_link_libraries(kr_vnmodem PUBLIC PkgConfig::KR_GPIOD)
