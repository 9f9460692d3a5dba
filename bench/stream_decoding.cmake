# nettle's Twofish is the outside reference the decipherment is timed against.
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
zc_benchmark(stream_decoding LIBS zc_foundation PkgConfig::NETTLE)
