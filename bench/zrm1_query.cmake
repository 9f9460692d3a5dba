# Box queries over a ZRM1 map of a million writer-made objects beside SQLite's
# rtree_i32 returning the records' bytes. The map is made by the test writer,
# which is built with the tests.
if(TARGET zc_test_support)
  find_package(SQLite3 REQUIRED)
  zc_benchmark(zrm1_query LIBS zc_datasources zc_test_support SQLite::SQLite3)
  target_include_directories(zrm1_query PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
