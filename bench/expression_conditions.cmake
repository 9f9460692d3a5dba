# Style-sheet conditions against map objects; SQLite evaluating the same
# WHERE clause over a table of the same values is the outside reference.
find_package(SQLite3 REQUIRED)
zc_benchmark(expression_conditions LIBS zc_mapdata SQLite::SQLite3)
