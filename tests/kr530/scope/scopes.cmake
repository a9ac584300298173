# Band scope and audio scope: painting on images, and on GL under Xvfb with Mesa.
kr_add_test(NAME tst_kr530scopes SOURCES tst_kr530scopes.cpp LIBS kr_kr530_scope GUI TIMEOUT 120)
