# The firmware-upgrade dialog lives beside its worker.
target_link_libraries(kr_link PUBLIC Qt5::Gui Qt5::Widgets)
