# The power key against the simulated board: nothing keys after its release,
# and a failed power-off is told and lifts the refusal.
kr_add_test(NAME tst_mainwidgetpoweroff_sim WEIGHT ${KR_WEIGHT_WINDOW} SOURCES tst_mainwidgetpoweroff_sim.cpp mainwidgettest.h LIBS kr_kr570
            kr_audiofixture Qt5::Network GUI TIMEOUT 600 LABELS concurrency)
target_include_directories(tst_mainwidgetpoweroff_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
target_compile_definitions(tst_mainwidgetpoweroff_sim PRIVATE KR_BASEBANDSIM_EXE="$<TARGET_FILE:kr_basebandsim>")
add_dependencies(tst_mainwidgetpoweroff_sim kr_basebandsim)
