# Box queries and bulk insertion of a map store holding the Göteborg sample
# map's objects, beside the same work as raw SQLite statements.
if(TARGET goteborg_map)
  find_package(SQLite3 REQUIRED)
  zc_benchmark(sqlite_store LIBS zc_datasources SQLite::SQLite3)
  target_compile_definitions(sqlite_store PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  target_include_directories(sqlite_store PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(sqlite_store goteborg_map)
endif()
