# Finds as a user types them on the Göteborg sample map, with the find
# dialog's parameters, beside SQLite FTS5 prefix queries over the same names.
if(TARGET goteborg_map)
  find_package(SQLite3 REQUIRED)
  zc_benchmark(find_typing LIBS zc_api zc_rendering PROJ::proj SQLite::SQLite3)
  target_compile_definitions(find_typing PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  target_include_directories(find_typing PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(find_typing goteborg_map)
endif()
