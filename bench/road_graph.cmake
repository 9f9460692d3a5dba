# The road graph of the Goteborg fixture built from its roads and read from
# its router tables, whose map the test writer makes.
if(TARGET zc_test_support)
  zc_benchmark(road_graph LIBS zc_routers zc_test_support)
  target_include_directories(road_graph PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
