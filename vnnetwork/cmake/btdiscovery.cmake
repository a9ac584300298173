# The Bluetooth classes of this folder run on the BlueZ library in vble/.
target_link_libraries(kr_vnnetwork PUBLIC kr_vble)
