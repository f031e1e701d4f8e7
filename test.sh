#!/usr/bin/env bash
# Installs what is missing, builds Bellwick twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both builds, runs every
# fuzz target briefly, and builds, installs and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The plain build has already checked the core's includes.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBELLWICK_SANITIZE=ON -DBELLWICK_BENCH=OFF \
  -DBELLWICK_INCLUDE_CHECK=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1" \
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Every fuzz target for a short while, from its seeds in fuzz/corpus: a crash,
# a sanitizer report or a broken property fails the test command.
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$jobs"
FUZZ_JOBS="$jobs" scripts/fuzz.sh --check 15

# Install and package: cmake --install, the desktop entry, cpack -G DEB, the
# installed programs' --help.
scripts/package-check.sh
