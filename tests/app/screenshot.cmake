# The screenshot class alone: built from its source so the test does not
# link the whole window.
kr_add_test(NAME tst_screenshot
    SOURCES tst_screenshot.cpp ${CMAKE_SOURCE_DIR}/app/screenshot.cpp ${CMAKE_SOURCE_DIR}/app/screenshot.h
    LIBS kr_platform Qt5::Widgets)
target_include_directories(tst_screenshot PRIVATE ${CMAKE_SOURCE_DIR}/app)
