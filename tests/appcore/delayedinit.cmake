# The system side of the delayed initialisation alone, without the window:
# the progress box, the stand-ins and the command log.
kr_add_test(NAME tst_vdelayedinit
    SOURCES tst_vdelayedinit.cpp ${CMAKE_SOURCE_DIR}/appcore/vdelayedinit.cpp ${CMAKE_SOURCE_DIR}/appcore/vdelayedinit.h
        ${CMAKE_SOURCE_DIR}/appcore/vstartupservices.cpp ${CMAKE_SOURCE_DIR}/appcore/vstartupservices.h
    LIBS kr_widgets kr_params kr_platform Qt5::Widgets LABELS concurrency)
target_include_directories(tst_vdelayedinit PRIVATE ${CMAKE_SOURCE_DIR}/appcore)
