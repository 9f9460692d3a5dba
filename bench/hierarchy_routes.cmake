# Contraction-hierarchy routes on the Göteborg hierarchy map beside the A*
# router and a bidirectional Dijkstra search on the sample map; both maps are
# the ones the build makes.
if(TARGET goteborg_map)
  zc_benchmark(hierarchy_routes LIBS zc_routers zc_datasources)
  target_include_directories(hierarchy_routes PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(hierarchy_routes PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}"
                                                      ZC_HIERARCHY_MAP="${ZC_HIERARCHY_MAP}")
  add_dependencies(hierarchy_routes goteborg_map)
endif()
