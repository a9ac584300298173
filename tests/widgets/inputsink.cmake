# The window side of the input worker: the events it builds and the window that takes them.
kr_add_test(NAME tst_vwindowinputsink SOURCES tst_vwindowinputsink.cpp LIBS kr_widgets LABELS concurrency)
