#!/usr/bin/env bash
# Prints the figures for patching and reporting large jobs:
#   - the patch command (backup copy with its flushes, check read, in-place writes, final
#     flush) as a ratio to `cp JOB COPY && sync COPY`, on two jobs: 10,000 layers with
#     20 KiB images (~200 MB, fields far apart) and 1,000,000 layers with 4-byte images
#     (~76 MB, a field every 76 bytes);
#   - its two halves (backup copy, in-place writes) on their own;
#   - the CSV report of 100,000 layers.
# Patch and cp runs alternate, round by round, so both see the same machine load; every
# figure is the median over all runs. The page cache holds the job in both cases.
#
#   bench/patch_vs_cp.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR must be configured with -DLUMASKOP_BENCH=ON (default: build-bench).
# Files go to $LUMASKOP_BENCH_DIR (default /tmp/lumaskop-bench).
set -euo pipefail

build=${1:-build-bench}
rounds=${2:-5}
export LUMASKOP_BENCH_DIR=${LUMASKOP_BENCH_DIR:-/tmp/lumaskop-bench}
mkdir -p "$LUMASKOP_BENCH_DIR"
copy="$LUMASKOP_BENCH_DIR/cp-copy.goo"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# real_time in ms of one benchmark from a CSV run (one line per repetition)
bench_ms() { awk -F, -v name="\"$1" 'index($1, name) == 1 && $1 !~ /_(mean|median|stddev|cv)"$/ { print $3 }'; }

# patch_job LAYERS IMAGE_BYTES: the figures of one job
patch_job() {
  local layers=$1 image=$2 job
  job=$("$build/patch_bench" --make-fixture "$layers" "$image")
  local cp_times=() patch_times=() copy_times=() write_times=()
  for ((r = 1; r <= rounds; r++)); do
    for _ in 1 2 3; do
      rm -f "$copy"
      sync
      t0=$(date +%s%N)
      cp "$job" "$copy" && sync "$copy"
      t1=$(date +%s%N)
      cp_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
    done
    rm -f "$copy"
    csv=$("$build/patch_bench" --benchmark_filter="/$layers/$image/" --benchmark_format=csv 2>/dev/null)
    patch_times+=($(bench_ms "BM_PatchCommand/$layers/$image/" <<<"$csv"))
    copy_times+=($(bench_ms "BM_BackupCopy/$layers/$image/" <<<"$csv"))
    write_times+=($(bench_ms "BM_InPlaceWrites/$layers/$image/" <<<"$csv"))
  done

  local cp_ms patch_ms copy_ms write_ms
  cp_ms=$(printf '%s\n' "${cp_times[@]}" | median)
  patch_ms=$(printf '%s\n' "${patch_times[@]}" | median)
  copy_ms=$(printf '%s\n' "${copy_times[@]}" | median)
  write_ms=$(printf '%s\n' "${write_times[@]}" | median)
  echo "job: $job ($(stat -c %s "$job") bytes, $layers layers, $image image bytes each)"
  echo "  cp JOB COPY && sync COPY:        ${cp_ms} ms  (median of ${#cp_times[@]} runs)"
  echo "  patch command:                   ${patch_ms} ms  (median of ${#patch_times[@]} runs)"
  echo "    backup copy with flush alone:  ${copy_ms} ms"
  echo "    in-place check, writes, flush: ${write_ms} ms"
  awk -v p="$patch_ms" -v c="$cp_ms" 'BEGIN { printf "  patch / (cp + sync):             %.2fx\n", p / c }'
}

patch_job 10000 20480
patch_job 1000000 4

report_csv=$("$build/report_bench" --benchmark_format=csv --benchmark_repetitions=5 2>/dev/null)
report_ms=$(bench_ms "BM_ReportCommand/100000/" <<<"$report_csv" | median)
report_1k_ms=$(bench_ms "BM_ReportCommand/1000/" <<<"$report_csv" | median)
text_ms=$(bench_ms "BM_ReportText/100000/" <<<"$report_csv" | median)
echo "CSV report, 100,000 layers:      ${report_ms} ms  (formatting alone ${text_ms} ms; 1,000 layers ${report_1k_ms} ms)"
