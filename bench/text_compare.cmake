# Folding and fuzzy comparison on real street names; glibc's wcscasecmp is the
# outside reference for case-insensitive comparison.
zc_benchmark(text_compare LIBS zc_foundation)
