kr_add_test(NAME tst_audiofixture SOURCES tst_audiofixture.cpp LIBS kr_audiofixture)
