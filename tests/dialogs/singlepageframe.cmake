# The one-page parameter menu with the older look's frame options.
kr_add_test(NAME tst_vsinglepageframe SOURCES tst_vsinglepageframe.cpp dialogtest.h LIBS kr_dialogs)
