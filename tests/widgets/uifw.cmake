# Panel base, the windows' key guard, paged parameter menu, on-screen keyboard,
# progress box and the rich-text button.
kr_add_test(NAME tst_vpanel SOURCES tst_vpanel.cpp keyrecorder.h LIBS kr_widgets)
# A window acts on a key's release only after its press.
kr_add_test(NAME tst_vpressedkeys SOURCES tst_vpressedkeys.cpp keyrecorder.h LIBS kr_widgets)
kr_add_test(NAME tst_vvirtualkeyboard SOURCES tst_vvirtualkeyboard.cpp keyrecorder.h LIBS kr_widgets)
kr_add_test(NAME tst_vrichtextpushbutton SOURCES tst_vrichtextpushbutton.cpp pixelcount.h LIBS kr_widgets)
kr_add_test(NAME tst_dialogexecutecmd SOURCES tst_dialogexecutecmd.cpp LIBS kr_widgets LABELS concurrency)
kr_add_test(NAME tst_vframe SOURCES tst_vframe.cpp keyrecorder.h LIBS kr_widgets)
# The two looks (newer by default, the older program's) over the shared widgets.
kr_add_test(NAME tst_vlook SOURCES tst_vlook.cpp lookscope.h pixelcount.h LIBS kr_widgets)
# The screenshot in both programs' formats.
kr_add_test(NAME tst_screenshot SOURCES tst_screenshot.cpp LIBS kr_widgets)
# The font-fitting helper the labels and panels size their texts with.
kr_add_test(NAME tst_vutilites SOURCES tst_vutilites.cpp LIBS kr_widgets)
# What a key may do while a transmission is kept: the table and the hand-on
# of windows that are no panel.
kr_add_test(NAME tst_vtransmitkeyrule SOURCES tst_vtransmitkeyrule.cpp keyrecorder.h LIBS kr_widgets)
