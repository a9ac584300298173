# When a connected board counts as lost (both programs' links).
kr_add_test(NAME tst_vboardcountout SOURCES tst_vboardcountout.cpp LIBS kr_link)
