# The capture worker reads through the audio folder's bounded capture reader.
target_link_libraries(kr_ft8 PUBLIC kr_audio)
