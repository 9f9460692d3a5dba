# TECH routes and cost tables on the Göteborg TECH map beside the hierarchy
# router on the hierarchy map and the A* router on the sample map (the maps
# the build makes), and on a generated turn graph laid out by the test-only
# writer beside an edge-based Dijkstra over the same graph.
if(TARGET goteborg_map)
  zc_benchmark(tech_routes LIBS zc_routers zc_datasources zc_zrm1_writer)
  target_include_directories(tech_routes PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(tech_routes PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}" ZC_HIERARCHY_MAP="${ZC_HIERARCHY_MAP}"
                                                 ZC_TECH_MAP="${ZC_TECH_MAP}")
  add_dependencies(tech_routes goteborg_map)
endif()
