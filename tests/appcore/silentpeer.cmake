# Both programs against the simulated board while NetworkManager, BlueZ or the
# bus daemon is silent: the window's thread answers its heartbeat and a quit
# ends promptly. Seven program starts a function: longer than most.
kr_add_test(NAME tst_silentpeer_sim SPLIT WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_silentpeer_sim.cpp LIBS kr_appcore Qt5::DBus Qt5::Network
            TIMEOUT 1800 LABELS concurrency)
target_compile_definitions(tst_silentpeer_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_silentpeer_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_silentpeer_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
