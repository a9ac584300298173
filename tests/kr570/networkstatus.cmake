# The Wi-Fi and Bluetooth status logic alone, without the window; the Wi-Fi
# runs go to the sysroot's iw stand-in.
kr_add_test(NAME tst_vnetworkstatus
    SOURCES tst_vnetworkstatus.cpp ${CMAKE_SOURCE_DIR}/kr570/vnetworkstatus.cpp ${CMAKE_SOURCE_DIR}/kr570/vnetworkstatus.h
    LIBS kr_platform kr_widgets LABELS concurrency)
target_include_directories(tst_vnetworkstatus PRIVATE ${CMAKE_SOURCE_DIR}/kr570 ${CMAKE_SOURCE_DIR}/appcore)
