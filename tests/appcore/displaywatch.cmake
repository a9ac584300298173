# The display tick's change detection alone, without a window.
kr_add_test(NAME tst_vdisplaywatch
    SOURCES tst_vdisplaywatch.cpp
        ${CMAKE_SOURCE_DIR}/appcore/vdisplaywatch.cpp ${CMAKE_SOURCE_DIR}/appcore/vdisplaywatch.h
        ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.cpp ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.h
    LIBS kr_params kr_platform LABELS concurrency)
target_include_directories(tst_vdisplaywatch PRIVATE ${CMAKE_SOURCE_DIR}/appcore)
