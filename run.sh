#!/usr/bin/env bash
# Installs what is missing, builds Bellwick and the practice server, starts the
# practice server on 127.0.0.1:27015 with simulated players, and opens Bellwick
# with a demo address book that already lists it. The demo book lives under
# build/demo-config, apart from your own address book.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target bellwick bellwick-practice

demo="$PWD/build/demo-config"
book="$demo/Marrowvale/Marrowvale.ini"
if [[ ! -f $book ]]; then
  mkdir -p "$demo/Marrowvale"
  chmod 700 "$demo" "$demo/Marrowvale"
  # The password is written plain here; Bellwick seals it on the first save.
  (umask 077 && cat >"$book" <<'INI'
[Bellwick]
%23=1
K=32
A1=Practice server
B1=127.0.0.1
C1=27015
D1=practice
INI
  )
fi

build/practice/bellwick-practice --port 27015 --password practice --players </dev/null &
practice=$!
trap 'kill "$practice" 2>/dev/null || true' EXIT

XDG_CONFIG_HOME="$demo" build/app/bellwick
