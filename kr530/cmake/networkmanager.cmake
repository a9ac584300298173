# Wi-Fi state comes from NetworkManager through its Qt binding.
find_package(KF5NetworkManagerQt REQUIRED)
target_link_libraries(kr_kr530 PUBLIC KF5::NetworkManagerQt)
