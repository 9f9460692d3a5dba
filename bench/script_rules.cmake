# A typical script rule over many source objects, beside the same decisions as
# XML rules and beside Lua 5.4 running the equivalent script.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
zc_benchmark(script_rules LIBS zc_importrules PkgConfig::LUA)
# Its source objects are the import-rule tests' own.
target_include_directories(script_rules PRIVATE ${PROJECT_SOURCE_DIR}/tests)
