# The receive-audio capture feeding the audio scope and the waveform plot.
target_link_libraries(kr_kr530 PUBLIC kr_audio)
