# Text-mode signals for receive-audio fixtures, from the program's own
# modulators.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/modemfixture ${CMAKE_CURRENT_BINARY_DIR}/modemfixture)
