#!/bin/sh
# How quickly Bellwick starts and fills its player list, and how often a
# connected console with nothing to do wakes up, against the practice server.
#
#   bench/startup_idle.sh [BUILD_DIR] [IDLE_SECONDS] [START_RUNS]
#
# Defaults: build, 60, 5. A classic-dialect practice server starts on a free
# port with four players put in by hand (they never talk, so the log stays
# quiet). bench_startup then runs START_RUNS times for the start and connect
# times (the first run may find the libraries cold, the rest find them warm)
# and once more to watch the connected console idle for IDLE_SECONDS.
set -eu

build=${1:-build}
idle=${2:-60}
runs=${3:-5}
players="Ann Bob Cyd Dee"
count=$(echo $players | wc -w)

[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ] || export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
server=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkfifo "$work/in"
"$build/practice/bellwick-practice" --port 0 --password practice --dialect classic \
    --exit-on-eof <"$work/in" >"$work/server.log" 2>&1 &
server=$!
exec 3>"$work/in"
for p in $players; do
    echo "join $p" >&3
done

port=
tries=0
while [ -z "$port" ]; do
    port=$(sed -n 's/^Practice server listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
    tries=$((tries + 1))
    if [ -z "$port" ] && [ $tries -gt 200 ]; then
        echo "startup_idle: the practice server did not start" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    [ -n "$port" ] || sleep 0.05
done
echo "practice server on 127.0.0.1:$port (classic, $count players); $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# Runs bench_startup once, its output into $work/run.txt; stops the script
# when it fails. Qt's notes on what the offscreen platform cannot do are left out.
run() {
    status=0
    BELLWICK_BENCH_LAUNCHED=$(date +%s%N) "$build/bench/bench_startup" "$port" practice "$count" "$1" \
        >"$work/run.txt" 2>&1 || status=$?
    grep -v -e "This plugin does not support" -e "XDG_RUNTIME_DIR" "$work/run.txt" >"$work/shown.txt" || true
    if [ $status -ne 0 ]; then
        cat "$work/shown.txt" >&2
        echo "startup_idle: bench_startup failed ($status)" >&2
        exit 1
    fi
}

i=1
while [ "$i" -le "$runs" ]; do
    echo "start run $i:"
    run 0
    grep -E "goal|filled|finished|shown|painted|main\(\) entered" "$work/shown.txt" | sed 's/^/  /'
    i=$((i + 1))
done

echo "idle run:"
run "$idle"
cat "$work/shown.txt"
