# Display widgets: colour maps, band scope, meters, audio scope, VFO and
# filter displays, and the 3-D spectrogram (drawn under Xvfb with Mesa).
kr_add_test(NAME tst_vcolormap SOURCES tst_vcolormap.cpp LIBS kr_widgets)
kr_add_test(NAME tst_vbandscope SOURCES tst_vbandscope.cpp LIBS kr_widgets)
kr_add_test(NAME tst_meters SOURCES tst_meters.cpp LIBS kr_widgets)
kr_add_test(NAME tst_audioscope SOURCES tst_audioscope.cpp LIBS kr_widgets)
kr_add_test(NAME tst_vfodisplays SOURCES tst_vfodisplays.cpp LIBS kr_widgets)
kr_add_test(NAME tst_spectrogramwidget SOURCES tst_spectrogramwidget.cpp LIBS kr_widgets TIMEOUT 120)
# Every style sheet of the tree parses without a warning.
kr_add_test(NAME tst_stylesheets SOURCES tst_stylesheets.cpp LIBS Qt5::Widgets)
kr_add_test(NAME tst_vwifistrength SOURCES tst_vwifistrength.cpp LIBS kr_widgets)
kr_add_test(NAME tst_htmldelegate SOURCES tst_htmldelegate.cpp LIBS kr_widgets)
# The waveform plot's routine on a QImage, in both looks.
kr_add_test(NAME tst_xyplotdrawing SOURCES tst_xyplotdrawing.cpp lookscope.h LIBS kr_widgets)
