# The spectrum processor runs on liquid-dsp, which ships no pkg-config file:
# linked by name.
target_link_libraries(kr_kr530 PUBLIC liquid)
