# The older model's SWR sweep drawn into a pixmap.
kr_add_test(NAME tst_kr530swrscanner SOURCES tst_kr530swrscanner.cpp ${CMAKE_SOURCE_DIR}/tests/params/olderstore.h LIBS kr_kr530_panels Qt5::Sql GUI
    LABELS concurrency)
