#!/usr/bin/env bash
# Runs a console window, offscreen, against the practice server for MINUTES
# (default 30) while the server logs RATE lines a second (default 200): joins,
# leaves, chat, map changes. Meanwhile a command is typed every few seconds,
# and a third of the way in the server's rcon password changes. Prints the
# lines handled, the resident memory at the start and the end beside what the
# panes hold, and one PASS/FAIL line per rule; ends with 1 when a rule fails
# or on any sanitizer report. Builds the sanitizer build first (build-asan;
# SOAK_BUILD names another build folder).
#
#   scripts/soak.sh [MINUTES] [RATE]
#
# SOAK_DIALECT   classic (default), challenge or plain: the practice server's rcon
# SOAK_FAULTS    practice server fault options, e.g.
#                "--loss 3 --duplicate 3 --delay 150 --reorder 5 --renew-challenge-every 45"
# SOAK_LOG       where the output goes (default $SOAK_BUILD/soak-$SOAK_DIALECT.log)
#
# Several soaks of different dialects may run at once: each has its own
# practice server and log port (both chosen by the system) and its own log
# file; the build they share is made by one of them at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-30}
rate=${2:-200}
build=${SOAK_BUILD:-build-asan}
dialect=${SOAK_DIALECT:-classic}
read -r -a faults <<<"${SOAK_FAULTS:-}"

case $dialect in
classic | challenge | plain) ;;
*)
  echo "soak: SOAK_DIALECT is classic, challenge or plain, not \"$dialect\"" >&2
  exit 2
  ;;
esac

mkdir -p "$build"
(
  flock 9
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBELLWICK_SANITIZE=ON -DBELLWICK_BENCH=OFF
  fi
  cmake --build "$build" -j"$(nproc)" --target bellwick-soak bellwick-practice
) 9>"$build/.soak-build.lock"

export QT_QPA_PLATFORM=offscreen
# AddressSanitizer keeps freed memory aside for a while to catch late uses;
# its default of 256 MB would swamp the resident figures, 16 MB does not.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:quarantine_size_mb=16"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

log=${SOAK_LOG:-$build/soak-$dialect.log}
status=0
"$build/soak/bellwick-soak" --practice "$build/practice/bellwick-practice" \
  --minutes "$minutes" --rate "$rate" --dialect "$dialect" ${faults[@]+"${faults[@]}"} \
  2>&1 | tee "$log" || status=$?

if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  echo "soak: sanitizer report, see $log" | tee -a "$log"
  status=1
fi
if ((status)); then
  echo "soak: failed ($status)" | tee -a "$log"
fi
exit "$status"
