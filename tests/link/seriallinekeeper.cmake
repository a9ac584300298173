kr_add_test(NAME tst_seriallinekeeper SOURCES tst_seriallinekeeper.cpp LIBS kr_link util LABELS concurrency)
