# The default legend of the Göteborg sample map in the standard style, drawn at
# 2.5 in, beside the map frame of a view of the same size.
if(TARGET goteborg_map)
  zc_benchmark(legend_draw LIBS zc_api)
  target_compile_definitions(legend_draw PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}"
                                                 ZC_STANDARD_STYLE="${PROJECT_SOURCE_DIR}/resources/style/standard.zrstyle")
  add_dependencies(legend_draw goteborg_map)
endif()
