# Our bitmap icons along a line against librsvg rendering the same icon into Cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
zc_benchmark(icons_along_path LIBS zc_graphics PkgConfig::RSVG PkgConfig::CAIRO)
