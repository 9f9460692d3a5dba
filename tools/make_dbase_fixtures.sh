#!/usr/bin/env bash
# Makes the dBase tables the import-rules tests read, with outside tools, and
# each table's listing by shapelib's dbfdump (-m: one line per field,
# "(DELETED)" after a deleted record):
#   tests/importrules/data/goteborg-cp1252.dbf    ogr2ogr, Göteborg street names (some twice) in CP1252
#   tests/importrules/data/cyrillic-cp1251.dbf    ogr2ogr, Cyrillic names in CP1251 (which has no "ö")
#   tests/importrules/data/shapelib-keys.dbf      dbfcreate and dbfadd: duplicate keys and blank fields
#   tests/importrules/data/shapelib-deleted.dbf   the same with record 1 flagged "*" (deleted)
# Run by hand (needs Debian's gdal-bin and shapelib); the tests need only the
# committed files. The dates in the headers change with every run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$root/tests/importrules/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

csv_from_lines() {
  # One NAME,KIND row per line, names quoted for CSV.
  printf 'NAME,KIND\n'
  while IFS= read -r name; do
    printf '"%s",%s\n' "${name//\"/\"\"}" "$1"
  done
}

# The street names are OpenStreetMap data (ODbL), cut from the sample network.
names="$root/bench/data/goteborg-street-names.txt"
{ grep 'ö' "$names" | head -n 12; head -n 20 "$names"; grep 'ö' "$names" | head -n 4; } |
  csv_from_lines street >"$work/goteborg-cp1252.csv"
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP1252 "$work/goteborg" "$work/goteborg-cp1252.csv"
cp "$work/goteborg/goteborg-cp1252.dbf" "$out/goteborg-cp1252.dbf"

printf '%s\n' "Невский проспект" "Тверская улица" "Арбат" "Невский проспект" "Садовая улица" |
  csv_from_lines street >"$work/cyrillic-cp1251.csv"
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP1251 "$work/cyrillic" "$work/cyrillic-cp1251.csv"
cp "$work/cyrillic/cyrillic-cp1251.dbf" "$out/cyrillic-cp1251.dbf"

keys="$out/shapelib-keys.dbf"
rm -f "$keys"
dbfcreate "$keys" -s NAME 20 -s REF 6 -n LANES 5 0
dbfadd "$keys" "Avenyn" "" 2
dbfadd "$keys" "Kungsgatan" "E6" 4
dbfadd "$keys" "Avenyn" "41" 3
dbfadd "$keys" "" "E20" 1
dbfadd "$keys" "Avenyn" "" 2
dbfadd "$keys" "Vasagatan" "" 0

python3 - "$keys" "$out/shapelib-deleted.dbf" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
header_length, record_length = struct.unpack_from("<HH", data, 8)
data[header_length + record_length * 1] = ord("*")
open(sys.argv[2], "wb").write(data)
PY

for table in "$out"/*.dbf; do
  dbfdump -m "$table" >"$table.txt"
done
