# The older window's system menu and its dialogs on the simulated older board.
kr_add_test(NAME tst_kr530systemmenu WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_kr530systemmenu.cpp
            ${CMAKE_SOURCE_DIR}/kr530/window/version/kr530version.qrc LIBS kr_kr530 kr_audiofixture Qt5::Network Qt5::Sql GUI LABELS concurrency)
target_compile_definitions(tst_kr530systemmenu PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_kr530systemmenu kr_basebandsim)
