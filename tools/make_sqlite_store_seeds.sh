#!/usr/bin/env bash
# Makes the seeds of the map-store fuzz target (tests/fuzz/corpus/SqliteStore/)
# from the stores the store tests write, rewritten by the sqlite3 program with
# 512-byte pages so that each seed stays a few KiB. Run the tests first:
#   build/test/tests/datasources/datasources_tests --gtest_filter='SqliteStoreTest.*'
#   tools/make_sqlite_store_seeds.sh build/test
set -euo pipefail
build=${1:?the build folder whose datasources tests ran}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stores="$build/tests/datasources/file-streams/SqliteStoreTest"
out="$here/tests/fuzz/corpus/SqliteStore"
mkdir -p "$out"

# seed name, store file, statements run on the copy before it is written out
seed() {
  local name=$1 source=$2 edit=${3:-}
  local work
  work=$(mktemp -d)
  cp "$stores/$source" "$work/source.sqlite"
  [[ -z "$edit" ]] || sqlite3 -batch -bail "$work/source.sqlite" "$edit"
  { echo "PRAGMA page_size=512;"; sqlite3 -batch "$work/source.sqlite" .dump; } > "$work/dump.sql"
  rm -f "$out/$name"
  sqlite3 -batch -bail "$out/$name" < "$work/dump.sql"
  rm -rf "$work"
}

seed new-store EdgeCasesOfTheStore/new.sqlite
seed edge-cases EdgeCasesOfTheStore/cases.sqlite
seed point-format-2 EdgeCasesOfTheStore/legacy.sqlite
seed replaced ReplacingTakesThePlaceOfTheOldObject/replace.sqlite
seed layer-id-gap "BrokenStoresAreRefused/a gap in the layer ids.sqlite"
seed layer-id-out-of-range "BrokenStoresAreRefused/a layer_id out of range.sqlite"
seed object-type-3 "BrokenStoresAreRefused/object_type 3.sqlite"
seed geometry-cut-short "BrokenStoresAreRefused/a geometry blob cut short.sqlite"
seed trigger "BrokenStoresAreRefused/a trigger on zandrivel_object.sqlite"
seed missing-global "BrokenStoresAreRefused/a missing global.sqlite"
# The first objects of the address test map, with their attributes.
seed address-map TheAddressMapRoundTrips/saved.sqlite \
  "DELETE FROM zandrivel_object WHERE id > 24; DELETE FROM zandrivel_attrib WHERE id > 24;
   DELETE FROM zandrivel_bounds WHERE id > 24;"
