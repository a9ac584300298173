# The older band plan and store profile.
kr_add_test(NAME tst_kr530bandplan SOURCES tst_kr530bandplan.cpp LIBS kr_kr530)
