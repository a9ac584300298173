# The Bluetooth manager: BlueZ through the BLE library (GLib/GDBus).
target_link_libraries(kr_vnnetwork PUBLIC kr_vble)
