kr_add_test(NAME tst_vradioinputdev SOURCES tst_vradioinputdev.cpp LIBS kr_link Qt5::Sql LABELS concurrency)
