# A street-scale frame of the Göteborg sample map drawn by the standard style
# sheet at 1024 x 768, with and without its labels. The map is the one the
# build makes.
if(TARGET goteborg_map)
  zc_benchmark(map_labels LIBS zc_rendering PROJ::proj)
  target_compile_definitions(map_labels PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  add_dependencies(map_labels goteborg_map)
endif()
