# The older model's SWR sweep drawn into a pixmap.
kr_add_test(NAME tst_kr530swrscanner SOURCES tst_kr530swrscanner.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../olderstore.h LIBS kr_kr530_panels Qt5::Sql GUI)
