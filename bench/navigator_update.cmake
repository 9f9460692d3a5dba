# The navigator following fixes along a long route on the Göteborg sample map,
# beside the route matching alone.
if(TARGET goteborg_map)
  zc_benchmark(navigator_update LIBS zc_routers zc_datasources)
  target_compile_definitions(navigator_update PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  add_dependencies(navigator_update goteborg_map)
endif()
