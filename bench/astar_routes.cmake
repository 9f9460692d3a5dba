# A* routes on the Goteborg sample map's stored graph beside a plain Dijkstra
# search over the same arcs. The map is the one the build makes.
if(TARGET goteborg_map)
  zc_benchmark(astar_routes LIBS zc_routers zc_datasources)
  target_compile_definitions(astar_routes PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  add_dependencies(astar_routes goteborg_map)
endif()
