# The CI-V CAT server, answering with the older radio's profile.
target_link_libraries(kr_kr530 PUBLIC kr_cat)
