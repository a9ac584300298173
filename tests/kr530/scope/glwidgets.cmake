# The OpenGL hosts of the filter display and the waveform plot (Xvfb, Mesa).
kr_add_test(NAME tst_kr530glwidgets SOURCES tst_kr530glwidgets.cpp LIBS kr_kr530_scope TIMEOUT 120)
