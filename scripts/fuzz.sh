#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 600), or only
# the TARGETs named.
#
#   scripts/fuzz.sh [--check] [SECONDS] [TARGET...]
#
# A long run keeps what the fuzzer learns in build-fuzz/corpus/<target>, so
# the next run starts from there; the seeds in fuzz/corpus/<target> are read
# each time but never written. --check starts from the seeds alone, in a
# scratch folder, as the test command does. FUZZ_JOBS (default 1) targets run
# at once. Findings land in build-fuzz/findings/; the script ends with 1 if
# any target found something, after every target has run.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
seconds=${1:-600}
shift || true
jobs=${FUZZ_JOBS:-1}

build=build-fuzz
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++
fi
cmake --build "$build" -j"$(nproc)"

if (($#)); then
  targets=("$@")
else
  mapfile -t targets <"$build/targets.txt"
fi

if ((check)); then
  work=$build/check
  rm -rf "$work"
else
  work=$build/corpus
fi
mkdir -p "$work" "$build/findings" "$build/logs"

# AddressSanitizer keeps freed memory aside to catch late uses; with its
# default of 256 MB on top of what the allocator keeps per size class, a
# target's resident size creeps towards the 2 GB limit in an hour's run
# without anything leaking (LeakSanitizer still reports every real leak).
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}

run() {
  local t=$1
  local log=$build/logs/$t.log
  mkdir -p "$work/$t"
  local started=$SECONDS
  # A unit slower than 10 s or a process over 2 GB is a finding too.
  if "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
      "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$t: no finding in $((SECONDS - started)) s, ${runs:-?} runs, corpus $(ls "$work/$t" | wc -l) files"
  else
    echo "$t: FINDING after $((SECONDS - started)) s (log: $log)"
    grep -E -m5 'property failed|ERROR:|runtime error|SUMMARY|Test unit written' "$log" | sed 's/^/  /'
    return 1
  fi
}

failed=0
pids=()
for t in "${targets[@]}"; do
  if [[ ! -x $build/$t ]]; then
    echo "$t: no such fuzz target" >&2
    failed=1
    continue
  fi
  run "$t" &
  pids+=($!)
  if ((${#pids[@]} >= jobs)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
