# The Bluetooth manager and panel, shared with the newer model.
target_link_libraries(kr_kr530 PUBLIC kr_wireless kr_vnnetwork)
