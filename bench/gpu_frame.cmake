# Frames of the GPU renderer on the Göteborg sample map and on a city block made
# by the test writer, beside the bitmap path of the same views. Run by hand on a
# virtual X server of 1920 x 1080:
#   ZR_XVFB_SCREEN=1920x1080x24 tests/app/shell/run-under-xvfb build/release/bench/gpu_frame
if(TARGET goteborg_map AND TARGET zc_gpu)
  # Qt's imported targets are seen only below the folder that found them.
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  zc_benchmark(gpu_frame NO_MAIN LIBS zc_gpu zc_zrm1_writer)
  target_compile_definitions(gpu_frame PRIVATE ZC_SAMPLE_MAP="${ZC_SAMPLE_MAP}")
  add_dependencies(gpu_frame goteborg_map)
endif()
