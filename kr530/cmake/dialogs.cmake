# Setting panels and system dialogs, shared with the newer model.
target_link_libraries(kr_kr530 PUBLIC kr_dialogs)
