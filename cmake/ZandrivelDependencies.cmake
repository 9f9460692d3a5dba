# Every outside library, found once for the whole tree.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PROJ REQUIRED CONFIG)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
# Tests compare the bidirectional reordering with an independent implementation.
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)

# Debian's CMake package for expat exports only the 8-bit library; the SAX reader
# needs the UTF-16 build, libexpatw. XML_UNICODE stays private to its users.
find_library(EXPATW_LIBRARY NAMES expatw REQUIRED)
find_path(EXPAT_INCLUDE_DIR expat.h REQUIRED)
add_library(ZC::expatw UNKNOWN IMPORTED)
set_target_properties(ZC::expatw PROPERTIES
  IMPORTED_LOCATION ${EXPATW_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${EXPAT_INCLUDE_DIR})
