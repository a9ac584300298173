# The link layer, and every library it reaches, refers to nothing of Qt
# Widgets and links no widget or window library.
include(${CMAKE_SOURCE_DIR}/tests/support/windowfree.cmake)
kr_add_window_free_test(NAME tst_linklayer TARGET kr_link REACHES kr_platform)
