# Frames of the Göteborg sample map drawn without labels at 1024 x 768 and
# 1920 x 1080, at a
# street, a district and a city scale. The map is the one the build makes.
if(TARGET goteborg_map)
  zc_benchmark(map_draw LIBS zc_rendering PROJ::proj)
  target_compile_definitions(map_draw PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  target_include_directories(map_draw PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(map_draw goteborg_map)
endif()
