# Our scan converter against Cairo's on the same outlines. Cairo is needed here only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
zc_benchmark(scan_converter LIBS zc_graphics PkgConfig::CAIRO)
