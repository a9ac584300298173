# Text-macro editor.
kr_add_test(NAME tst_vtexteditor SOURCES tst_vtexteditor.cpp LIBS kr_dialogs)
