# The store asks SQLite itself whether a transaction is still open after a
# failed statement (QtSql does not say); the Qt driver uses the same library.
pkg_check_modules(KR_PARAMS_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(kr_params PRIVATE PkgConfig::KR_PARAMS_SQLITE)
