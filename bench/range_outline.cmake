# Reachable areas on the Göteborg sample map through Framework::CalculateRange,
# beside a plain Dijkstra search over the same arcs, so that the share of the
# outline shows.
if(TARGET goteborg_map)
  zc_benchmark(range_outline LIBS zc_api zc_routers zc_datasources)
  target_compile_definitions(range_outline PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}"
    ZC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_include_directories(range_outline PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(range_outline goteborg_map)
endif()
