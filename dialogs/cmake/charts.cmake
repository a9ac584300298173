# The SWR sweep draws its curve with Qt Charts.
find_package(Qt5 5.15 REQUIRED COMPONENTS Charts)
add_library(kr_dialogs_swr ${KR_LIBRARY_TYPE} ${kr_dialogs_swr_sources})
target_link_libraries(kr_dialogs_swr PUBLIC kr_dialogs Qt5::Charts)
