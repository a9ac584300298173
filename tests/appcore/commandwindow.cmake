# Both programs against the simulated board while the codec's mixer and the
# backlight's commands are slow or hung, and the older one's Bluetooth
# switched on before BlueZ is there. Five program starts.
kr_add_test(NAME tst_commandwindow_sim SPLIT WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_commandwindow_sim.cpp
            LIBS kr_appcore kr_params Qt5::DBus Qt5::Network TIMEOUT 1500 LABELS concurrency)
target_compile_definitions(tst_commandwindow_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_commandwindow_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_commandwindow_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
