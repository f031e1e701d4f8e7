#!/usr/bin/env bash
# Installs what is missing, builds Bellwick twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both builds, runs the
# clang-tidy checks over the core, runs every fuzz target briefly, and builds,
# installs and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The configurations are the presets of CMakePresets.json (and fuzz/'s).
cmake --preset plain
cmake --build --preset plain -j"$jobs"
ctest --preset plain -j"$jobs"
scripts/tidy.sh build

# The plain build has already checked the core's includes.
cmake --preset sanitizers
cmake --build --preset sanitizers -j"$jobs"
ctest --preset sanitizers -j"$jobs"

# Every fuzz target for a short while, from its seeds in fuzz/corpus: a crash,
# a sanitizer report or a broken property fails the test command.
(cd fuzz && cmake --preset fuzz && cmake --build --preset fuzz -j"$jobs")
FUZZ_JOBS="$jobs" scripts/fuzz.sh --check 15

# Install and package: cmake --install, the desktop entry, cpack -G DEB, the
# installed programs' --help.
scripts/package-check.sh
