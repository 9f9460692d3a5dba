# TECH routes and cost tables on a generated turn graph laid out by the
# test-only writer, beside an edge-based Dijkstra over the same graph.
zc_benchmark(tech_routes LIBS zc_routers zc_datasources zc_zrm1_writer)
target_include_directories(tech_routes PRIVATE ${PROJECT_SOURCE_DIR}/tests)
