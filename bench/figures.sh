#!/usr/bin/env bash
# Prints the performance figures the project tracks, from a Release build with benchmarks:
#   open of a sparse 100,000-layer job (64 KiB images) against bare 70-byte preads,
#   layer list refresh and memory per shown layer in the window (offscreen),
#   lumaskop-cli's peak memory per layer on a 16,777,216-layer job,
#   curves and the curve import, the window's patch against lumaskop-cli's on a
#   3,000,000-layer job, the CSV report, the patch against cp + sync, the check of layer
#   images against cat, `layers --curve area` against `layers --area` on the sample job x40,
#   one big layer decoded into a window-sized view, and the diff of two sample jobs x40
#   against the check of one.
#
#   bench/figures.sh [BUILD_DIR]      (default: build/bench, configured and built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMASKOP_TESTS=OFF
fi
cmake --build "$build"
export LUMASKOP_BENCH_DIR=${LUMASKOP_BENCH_DIR:-/tmp/lumaskop-bench}
export QT_QPA_PLATFORM=offscreen

# median per benchmark from CSV with repetitions: name, real time, cpu time, unit
medians() {
  awk -F, '$1 ~ /_median"$/ { name = $1; gsub(/"|_median/, "", name); printf "%s %s %s %s\n", name, $3, $4, $5 }'
}

echo "== Open: walk vs bare 70-byte pread per record (wall ms, cpu ms) =="
open_csv=$("$build/open_bench" --benchmark_repetitions=7 --benchmark_format=csv 2>/dev/null | medians)
echo "$open_csv"
echo "$open_csv" | awk '
  $1 == "BM_ReadJob/100000" { w = $2; c = $3 }
  $1 == "BM_BareRecordReads/100000" { bw = $2; bc = $3 }
  END { if (bw > 0) printf "ratio open/bare at 100k layers: wall %.2fx, cpu %.2fx\n", w / bw, c / bc }'

echo "== Window: list refresh (ms) =="
"$build/gui_refresh_bench" --benchmark_filter=Refresh --benchmark_repetitions=5 \
  --benchmark_format=csv 2>/dev/null | medians
echo "== Window: memory per shown layer, 100,000-layer job =="
"$build/gui_refresh_bench" --benchmark_filter=ShownJob 2>/dev/null | grep -o 'peak_bytes_per_layer=[0-9.]*'

echo "== lumaskop-cli: peak memory per layer, 16,777,216-layer job =="
"$build/cli_memory_bench" 2>/dev/null | grep -o 'BM_CliPeakMemory/[a-z_]*\|bytes_per_layer=[0-9.]*' | paste - -

echo "== Curves and import (ms) =="
# (console output: the import reports counters that the CSV format cannot mix with others)
"$build/curve_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep _median

echo "== Window patch against lumaskop-cli, 3,000,000-layer job =="
"$build/gui_patch_bench" 2>/dev/null | sed -n '/^3,000,000/,$p'

echo "== Report and patch =="
bash bench/patch_vs_cp.sh "$build" 3

echo "== Check against cat from the page cache: sample job x40 (134 MB), 200 MB job (wall ms) =="
check_csv=$("$build/check_bench" --benchmark_filter='BM_(Check|Cat)/' --benchmark_repetitions=5 \
  --benchmark_format=csv 2>/dev/null | medians)
echo "$check_csv"
echo "$check_csv" | awk '
  $1 ~ /^BM_Check\// { split($1, p, "/"); check[p[2]] = $2 }
  $1 ~ /^BM_Cat\// { split($1, p, "/"); cat[p[2]] = $2 }
  END { for (k in check) if (cat[k] > 0) printf "ratio check/cat, job %s: %.2fx\n", k, check[k] / cat[k] }'

echo "== layers --curve area against layers --area: sample job x40 (17,040 layers, wall ms) =="
area_csv=$("$build/area_curve_bench" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
  medians)
echo "$area_csv"
echo "$area_csv" | awk '
  $1 == "BM_CliLayers/0/real_time" { a = $2 }
  $1 == "BM_CliLayers/1/real_time" { c = $2 }
  END { if (a > 0) printf "ratio layers --curve area / layers --area: %.2fx\n", c / a }'

echo "== Islands beside the check's walk from the page cache (wall ms) =="
islands_csv=$("$build/check_bench" --benchmark_filter='BM_(Check|Islands)/' \
  --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null | medians)
echo "$islands_csv"
echo "$islands_csv" | awk '
  $1 ~ /^BM_Check\// { split($1, p, "/"); check[p[2]] = $2 }
  $1 ~ /^BM_Islands\// { split($1, p, "/"); isl[p[2]] = $2 }
  END { for (k in check) if (check[k] > 0) printf "ratio islands/check, job %s: %.2fx\n", k, isl[k] / check[k] }'
echo "== Peak memory of islands against check, 400 layers of 11520 x 5120 (0 parts, 1 checkerboards, 2 single pixels) =="
"$build/check_bench" --benchmark_filter='BM_IslandsPeakMemory' 2>/dev/null |
  grep -o 'BM_IslandsPeakMemory/[0-9]*\|[a-z_]*_kib=[0-9.]*[kM]*' | paste - - - -

echo "== One 11520 x 5120 layer into a 1000 x 450 view (ms) =="
"$build/layer_view_bench" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null | medians

echo "== Diff of two sample jobs x40 against the check of one (wall ms) =="
diff_csv=$("$build/diff_bench" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null | medians)
echo "$diff_csv"
echo "$diff_csv" | awk '
  $1 == "BM_DiffTwo/1" { d = $2 }
  $1 == "BM_CheckOne" { c = $2 }
  END { if (c > 0) printf "ratio diff of two / check of one: %.2fx\n", d / c }'
