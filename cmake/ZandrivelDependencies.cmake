# Every outside library, found once for the whole tree.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PROJ REQUIRED CONFIG)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
# The GPU renderer triangulates polygons with the GLU tessellator, which needs no context.
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
# Tests compare the bidirectional reordering with an independent implementation.
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)

# Debian's CMake package for expat exports only the 8-bit library; the SAX reader
# needs the UTF-16 build, libexpatw. XML_UNICODE stays private to its users.
# Both builds export the same function names, and a program that also loads
# the 8-bit one (fontconfig does, under Qt) would have it call the UTF-16
# functions with 8-bit texts: fontconfig then reads no configuration and Qt
# finds no fonts. So libexpatw is linked statically, its names kept out of
# every program's dynamic symbol table.
find_library(EXPATW_STATIC_LIBRARY NAMES libexpatw.a REQUIRED)
find_path(EXPAT_INCLUDE_DIR expat.h REQUIRED)
add_library(ZC::expatw STATIC IMPORTED)
set_target_properties(ZC::expatw PROPERTIES
  IMPORTED_LOCATION ${EXPATW_STATIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${EXPAT_INCLUDE_DIR}
  INTERFACE_LINK_OPTIONS "LINKER:--exclude-libs,libexpatw.a")

# rapidxml is header-only; Debian installs it under rapidxml/ without a CMake
# or pkg-config package. An imported target's includes count as system ones,
# so its headers raise no warnings.
find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(ZC::rapidxml INTERFACE IMPORTED)
set_target_properties(ZC::rapidxml PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${RAPIDXML_INCLUDE_DIR})

# The HTTP client of the online sources: libcurl over OpenSSL, whose own
# library adds an extra trusted certificate to a transfer's store.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)

# Map stores are SQLite files with the R-tree module.
find_package(SQLite3 REQUIRED)
