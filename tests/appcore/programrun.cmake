# The start helper's own bounds: a program silent for ever fails a start, a
# wait and an end at the silence bound, not at ctest's limit.
kr_add_test(NAME tst_programrun SOURCES tst_programrun.cpp)
