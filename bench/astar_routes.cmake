# A* routes on the Goteborg sample map's stored graph beside a plain Dijkstra
# search over the same arcs, which it shares with the router tests. The map is
# the one the build makes. It reads its own command line (a file of pairs), so
# it has a main of its own.
if(TARGET goteborg_map)
  zc_benchmark(astar_routes NO_MAIN LIBS zc_routers zc_datasources)
  target_include_directories(astar_routes PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(astar_routes PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  add_dependencies(astar_routes goteborg_map)
endif()
