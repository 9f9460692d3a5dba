zc_benchmark(stroke_outline LIBS zc_geometry)
