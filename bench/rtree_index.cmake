# Our R-tree beside Boost.Geometry's quadratic R-tree and SQLite's rtree_i32
# on the same million boxes. Both outside libraries are needed here only.
find_package(Boost 1.74 REQUIRED)
find_package(SQLite3 REQUIRED)
zc_benchmark(rtree_index LIBS zc_mapdata Boost::headers SQLite::SQLite3)
# Boost 1.74 announces its own deprecated internal headers with a message.
target_compile_definitions(rtree_index PRIVATE BOOST_ALLOW_DEPRECATED_HEADERS)
