# The display tick's window-free parts: parameter mirroring, report
# handling and change detection. Built from their sources so the tests do
# not link the whole window.
kr_add_test(NAME tst_vparammirror
    SOURCES tst_vparammirror.cpp
        ${CMAKE_SOURCE_DIR}/kr570/vparammirror.cpp ${CMAKE_SOURCE_DIR}/kr570/vparammirror.h
        ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.cpp ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.h
    LIBS kr_link kr_params kr_platform LABELS concurrency)
target_include_directories(tst_vparammirror PRIVATE ${CMAKE_SOURCE_DIR}/kr570 ${CMAKE_SOURCE_DIR}/appcore)
kr_add_test(NAME tst_vbasebandstate
    SOURCES tst_vbasebandstate.cpp
        ${CMAKE_SOURCE_DIR}/kr570/vbasebandstate.cpp ${CMAKE_SOURCE_DIR}/kr570/vbasebandstate.h
        ${CMAKE_SOURCE_DIR}/kr570/vparammirror.cpp ${CMAKE_SOURCE_DIR}/kr570/vparammirror.h
        ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.cpp ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.h
    LIBS kr_link kr_params kr_platform LABELS concurrency)
target_include_directories(tst_vbasebandstate PRIVATE ${CMAKE_SOURCE_DIR}/kr570 ${CMAKE_SOURCE_DIR}/appcore)
# The same parts against the simulated board, with both links and a band
# scope, as the window wires them.
kr_add_test(NAME tst_displaytick_sim WEIGHT ${KR_WEIGHT_WINDOW}
    SOURCES tst_displaytick_sim.cpp
        ${CMAKE_SOURCE_DIR}/kr570/vbasebandstate.cpp ${CMAKE_SOURCE_DIR}/kr570/vbasebandstate.h
        ${CMAKE_SOURCE_DIR}/kr570/vparammirror.cpp ${CMAKE_SOURCE_DIR}/kr570/vparammirror.h
        ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.cpp ${CMAKE_SOURCE_DIR}/appcore/vparamsnapshot.h
    LIBS kr_widgets kr_link kr_params kr_platform Qt5::Network
    GUI LABELS concurrency)
target_include_directories(tst_displaytick_sim PRIVATE ${CMAKE_SOURCE_DIR}/kr570 ${CMAKE_SOURCE_DIR}/appcore ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_displaytick_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_displaytick_sim kr_basebandsim)
