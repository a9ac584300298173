kr_add_test(NAME tst_vradioinputdev SOURCES tst_vradioinputdev.cpp LIBS kr_link kr_widgets Qt5::Sql LABELS concurrency)
