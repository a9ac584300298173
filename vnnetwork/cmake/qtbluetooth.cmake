# The classic-Bluetooth manager and the spare Bluetooth worker use Qt
# Bluetooth (Debian: qtconnectivity5-dev).
find_package(Qt5 COMPONENTS Bluetooth REQUIRED)
target_link_libraries(kr_vnnetwork PUBLIC Qt5::Bluetooth)
