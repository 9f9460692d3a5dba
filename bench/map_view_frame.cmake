# Frames of the map view on the Göteborg sample map: a forced redraw by the
# engine, then the copy into the view's image, and the copy alone beside a
# plain copy of the same bytes.
if(TARGET goteborg_map AND TARGET zc_shell)
  # Qt's imported targets are seen only below the folder that found them.
  find_package(Qt6 REQUIRED COMPONENTS Widgets OpenGLWidgets)
  zc_benchmark(map_view_frame LIBS zc_shell)
  target_compile_definitions(map_view_frame PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  add_dependencies(map_view_frame goteborg_map)
endif()
