# Decoding and building the committed vector tiles (tests/datasources/data/mvt/ogr),
# beside GDAL's MVT driver iterating the same tiles through the OGR C API. The
# GDAL peer is built only where libgdal-dev is installed: it is large, and the
# install step does not add it.
find_package(GDAL CONFIG QUIET)
if(NOT GDAL_FOUND)
  find_package(GDAL QUIET)
endif()
zc_benchmark(vector_tiles LIBS zc_datasources)
if(TARGET GDAL::GDAL)
  target_link_libraries(vector_tiles PRIVATE GDAL::GDAL)
  target_compile_definitions(vector_tiles PRIVATE ZC_HAVE_GDAL=1)
endif()
