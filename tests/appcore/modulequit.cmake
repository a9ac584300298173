# Both programs against the simulated board: a quit lets the Wi-Fi/Bluetooth
# module's switch-off finish within the bound.
kr_add_test(NAME tst_modulequit_sim WEIGHT ${KR_WEIGHT_PROGRAM} SOURCES tst_modulequit_sim.cpp LIBS kr_appcore Qt5::DBus Qt5::Network SPLIT TIMEOUT 900
            LABELS concurrency)
target_compile_definitions(tst_modulequit_sim PRIVATE KR570_EXE="$<TARGET_FILE:kr570_ui_v100>"
                           KR530_EXE="$<TARGET_FILE:kr530_ui_v100>"
                           KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
target_include_directories(tst_modulequit_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
add_dependencies(tst_modulequit_sim kr570_ui_v100 kr530_ui_v100 kr_basebandsim asound_module_pcm_krsim)
