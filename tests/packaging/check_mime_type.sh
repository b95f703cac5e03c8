#!/usr/bin/env bash
# Installs the MIME type into an empty database with update-mime-database and asks a real
# reader of that database which type files get: by name, and by the marker bytes when the
# name says nothing.
# Usage: check_mime_type.sh MIME_PROBE DATA_DIR [SAMPLE_GOO]
# Exit 77 (skipped) when update-mime-database is not installed.
set -euo pipefail
probe=$(realpath "$1")
data=$2
sample=${3:-}
command -v update-mime-database >/dev/null || { echo "SKIP: update-mime-database not installed"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/share/mime/packages" "$tmp/home" "$tmp/files"
cp "$data/lumaskop.xml" "$tmp/share/mime/packages/"
# With the standard types beside it, as on a desktop: none of them may take our files.
standard=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$standard" ] && cp "$standard" "$tmp/share/mime/packages/"
# The database is read only through XDG_DATA_DIRS; point it at the new one for the tool (which
# warns otherwise) and for the reader.
export XDG_DATA_DIRS=$tmp/share XDG_DATA_HOME=$tmp/home
# It reports unknown elements and bad patterns as warnings and still succeeds.
out=$(update-mime-database "$tmp/share/mime" 2>&1)
[ -z "$out" ] || { echo "FAIL: update-mime-database: $out" >&2; exit 1; }

type=application/x-goo-print-job
marker='\x07\x00\x00\x00DLP\x00'
cd "$tmp/files"
printf "V3.0$marker%s" 'rest of a header' > Druckauftrag       # marker, no extension
printf "V3.0$marker%s" 'rest of a header' > model.export       # marker, foreign extension
printf 'text that is no print job\n' > model.goo                # extension only
printf "V3.0\x07\x00\x00\x00DLQ\x00%s" 'x' > almost.export    # one marker byte off
printf "$marker%s" 'rest of a header' > shifted.export          # marker at offset 0
cases=(
  "Druckauftrag $type"
  "model.export $type"
  "model.goo $type"
  "almost.export other"
  "shifted.export other"
)
if [ -n "$sample" ] && [ -f "$sample" ]; then
  ln -s "$sample" sample.kopie
  cases+=("sample.kopie $type")
fi

failed=0
for c in "${cases[@]}"; do
  set -- $c
  got=$("$probe" "$1")
  if [ "$2" = other ]; then
    [ "$got" != "$type" ] || { echo "FAIL: $1 taken as $got" >&2; failed=1; }
    [ -n "$got" ] || [ ! -f "$standard" ] || { echo "FAIL: $1 got no type" >&2; failed=1; }
  else
    [ "$got" = "$2" ] || { echo "FAIL: $1 is $got, want $2" >&2; failed=1; }
  fi
  echo "$1: $got"
done
exit $failed
