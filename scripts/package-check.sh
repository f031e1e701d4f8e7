#!/usr/bin/env bash
# Builds Bellwick as it ships and checks what comes out: installs into a
# temporary prefix, validates the desktop entry, builds the Debian package,
# installs that with dpkg (as root; CI runs as root) and runs the installed
# bellwick-practice --help and bellwick-rcon --help. The package is removed
# again afterwards.
#
#   scripts/package-check.sh            (build in build-package/)
#   BUILD_DIR=/some/dir scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD_DIR:-$src/build-package}
work=$(mktemp -d)
installed=0
cleanup() {
  if ((installed)); then
    as_root dpkg -r bellwick >/dev/null || echo "could not remove the bellwick package" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo -n "$@"; fi
}

step() { printf '\n== %s\n' "$*"; }

step "configure and build (Release, no tests) in $build"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBELLWICK_TESTS=OFF \
  -DBELLWICK_BENCH=OFF -DBELLWICK_INCLUDE_CHECK=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

step "install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/bellwick bin/bellwick-practice bin/bellwick-rcon \
         share/applications/bellwick.desktop \
         share/icons/hicolor/scalable/apps/bellwick.svg; do
  if [[ ! -e $prefix/$f ]]; then
    echo "not installed: $f" >&2
    exit 1
  fi
  echo "  $f"
done
desktop-file-validate "$prefix/share/applications/bellwick.desktop"
echo "  desktop entry valid"
"$prefix/bin/bellwick-practice" --help >/dev/null
echo "  bellwick-practice --help runs"
"$prefix/bin/bellwick-rcon" --help >/dev/null
echo "  bellwick-rcon --help runs"
test -f "$prefix/share/man/man1/bellwick-rcon.1"

step "build the Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
debs=("$work"/deb/*.deb)
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --contents "$deb" | awk '{print "  " $6}' | grep -E 'bin/|\.desktop|\.svg' || true

step "install the package"
if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
  # Without root the package can only be unpacked: its programs still run
  # against the system's libraries.
  echo "not root: unpacking instead of dpkg -i"
  dpkg-deb -x "$deb" "$work/root"
  "$work/root/usr/bin/bellwick-practice" --help
  "$work/root/usr/bin/bellwick-rcon" --help
  desktop-file-validate "$work/root/usr/share/applications/bellwick.desktop"
else
  # A bellwick package that was there before is replaced but not removed.
  had_package=0
  if dpkg-query -W -f='${Status}' bellwick 2>/dev/null | grep -q 'install ok installed'; then
    had_package=1
  fi
  as_root dpkg -i "$deb"
  installed=$((!had_package))
  /usr/bin/bellwick-practice --help
  /usr/bin/bellwick-rcon --help
  desktop-file-validate /usr/share/applications/bellwick.desktop
  test -f /usr/share/icons/hicolor/scalable/apps/bellwick.svg
fi

step "package check passed"
