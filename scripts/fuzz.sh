#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, replays every saved crasher (fuzz/crashers/*),
# then fuzzes each target for a bounded time, starting from its seeds made in code.
# A finding stops the script; libFuzzer names the input it saved under build/fuzz/findings/.
# Once the fault is fixed, keep that input in fuzz/crashers/TARGET/ so every run replays it.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMASKOP_FUZZ=ON -DLUMASKOP_GUI=OFF -DLUMASKOP_TESTS=OFF -DLUMASKOP_BENCH=OFF
targets=$(sed -n 's/^set(LUMASKOP_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt)
cmake --build "$build" -j "$(nproc)" --target $(for t in $targets; do echo "${t}_fuzz ${t}_replay"; done)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The symbolizer of the compiler's own version; the unversioned name is not on PATH by default.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}
# Longest input per target: a job whose layers reach past the check's 256 KiB read window;
# lines past the 4 KiB limit.
declare -A max_len=([slice]=393216 [text]=512 [curve_import]=16384)
for t in $targets; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  "$build/fuzz/${t}_replay" --write-seeds "$corpus"
  mapfile -t crashers < <(find "fuzz/crashers/$t" -type f ! -name '.*' | sort)
  echo "== $t: replaying ${#crashers[@]} saved crashers, then fuzzing for ${seconds}s"
  if [ ${#crashers[@]} -gt 0 ]; then
    "$build/fuzz/${t}_fuzz" "${crashers[@]}"
  fi
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len="${max_len[$t]:-4096}" \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" 2>&1 | grep -v '^#[0-9]' || { echo "fuzz target $t failed" >&2; exit 1; }
done
