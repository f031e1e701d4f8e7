#!/usr/bin/env bash
# Runs a console window, offscreen, against the practice server (2000-era
# dialect) for MINUTES (default 30) while the server logs RATE lines a second
# (default 200): joins, leaves, chat, map changes. Prints the lines handled,
# the resident memory at the start and the end beside what the panes hold,
# and ends with 1 on any sanitizer report. Builds the sanitizer build first
# (build-asan; SOAK_BUILD names another build folder).
#
#   scripts/soak.sh [MINUTES] [RATE]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-30}
rate=${2:-200}
build=${SOAK_BUILD:-build-asan}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBELLWICK_SANITIZE=ON -DBELLWICK_BENCH=OFF
fi
cmake --build "$build" -j"$(nproc)" --target bellwick-soak bellwick-practice

export QT_QPA_PLATFORM=offscreen
# AddressSanitizer keeps freed memory aside for a while to catch late uses;
# its default of 256 MB would swamp the resident figures, 16 MB does not.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:quarantine_size_mb=16"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

log=$build/soak.log
status=0
"$build/soak/bellwick-soak" --practice "$build/practice/bellwick-practice" \
  --minutes "$minutes" --rate "$rate" 2>&1 | tee "$log" || status=$?

if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  echo "soak: sanitizer report, see $log"
  status=1
fi
if ((status)); then
  echo "soak: failed ($status)"
fi
exit "$status"
