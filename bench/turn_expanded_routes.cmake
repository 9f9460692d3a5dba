# Turn-expanded routes on the Göteborg turn and compact maps beside the A* router on the
# sample map, over the committed pairs; both maps are the ones the build makes.
# It registers its benchmarks at run time, so it has a main of its own.
if(TARGET goteborg_map)
  zc_benchmark(turn_expanded_routes NO_MAIN LIBS zc_routers zc_datasources)
  target_include_directories(turn_expanded_routes PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(turn_expanded_routes PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}"
                                                          ZC_TURNS_MAP="${ZC_TURNS_MAP}"
                                                          ZC_COMPACT_MAP="${ZC_COMPACT_MAP}"
                                                          ZC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(turn_expanded_routes goteborg_map)
endif()
