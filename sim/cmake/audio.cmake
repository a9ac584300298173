# The simulated radio's audio: the ALSA plugin behind "mixcapture" and
# "mixplayback", and the fixture writer that lays what capture reads.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/alsa ${CMAKE_CURRENT_BINARY_DIR}/alsa)
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/audiofixture ${CMAKE_CURRENT_BINARY_DIR}/audiofixture)
