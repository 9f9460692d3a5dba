# Writing and reading every object of the sample map as ZRMS records beside
# SQLite storing the same records as blobs. The sample map is made by the
# build; SQLite is needed here only.
find_package(SQLite3 REQUIRED)
zc_benchmark(zrms_records LIBS zc_datasources SQLite::SQLite3)
add_dependencies(zrms_records goteborg_map)
target_compile_definitions(zrms_records PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
