# The SWR sweep draws its curve with Qt Charts.
find_package(Qt5 5.15 REQUIRED COMPONENTS Charts)
target_link_libraries(kr_dialogs PUBLIC Qt5::Charts)
