kr_add_test(NAME tst_simkr530board SOURCES tst_simkr530board.cpp LIBS kr_platform Qt5::Network LABELS concurrency)
target_compile_definitions(tst_simkr530board PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_simkr530board kr_basebandsim)
# The older board seen by an outside reader of a few lines of Python: the
# control socket answers and 25 frames from ttyS1 pass their CRC.
add_test(NAME sim_kr530_frames_python
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/kr530frames.py $<TARGET_FILE:kr_basebandsim> --frames 25)
set_tests_properties(sim_kr530_frames_python PROPERTIES TIMEOUT 120)
