#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the core's sources (wire/, platform/,
# net/, session/, the book's store, the about text) and bellwick-rcon, with
# the compile commands of a configured build (default: build). Ends with 1 on
# any finding.
#
#   scripts/tidy.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "tidy: $build/compile_commands.json is missing; configure that build first" >&2
  exit 2
fi
git ls-files 'wire/*.cpp' 'platform/*.cpp' 'net/*.cpp' 'session/*.cpp' 'cli/*.cpp' \
  addressbook/bookstore.cpp addressbook/bookmodel.cpp addressbook/serverentry.cpp \
  about/aboutmodel.cpp |
  grep -v '^platform/qtplatform.cpp$' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
