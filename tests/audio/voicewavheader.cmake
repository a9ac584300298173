kr_add_test(NAME tst_vvoicewavheader SOURCES tst_vvoicewavheader.cpp LIBS kr_audio)
