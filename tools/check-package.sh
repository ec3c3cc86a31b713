#!/usr/bin/env bash
# Builds the Debian package in a build folder (BUILD_DIR/murmurax_<version>_<arch>.deb) and checks
# it: lintian without errors, the desktop entry, the AppStream metadata; then installs it with
# apt-get, runs the installed terminal program in the isolated test LAN against the build tree's
# copy and purges it again, checking that nothing of it stays behind. The installation happens in
# a throw-away root: a private mount namespace where /usr, /etc and /var are overlays whose
# changes live in memory and vanish with it, so a murmurax installed on this machine is never
# touched. Root; a few minutes at most.
#   tools/check-package.sh [BUILD_DIR, default build/ci]
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."

if [ "${1:-}" = --in-throwaway-root ]; then
    # Second half, inside the private mount namespace: DEB BUILD_DIR EMPTY_FOLDER.
    deb=$2
    build=$3
    upper=$4
    mount -t tmpfs murmurax-package-check "$upper"
    for dir in usr etc var; do
        mkdir -p "$upper/$dir/changes" "$upper/$dir/work"
        mount -t overlay overlay \
            -o "lowerdir=/$dir,upperdir=$upper/$dir/changes,workdir=$upper/$dir/work" "/$dir"
    done
    DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -qq "$deb" >/dev/null
    timeout 120 tests/lan/test_installed_lan.sh /usr/bin/murmurax-cli \
        "$build/src/app/murmurax-cli" data
    DEBIAN_FRONTEND=noninteractive timeout 120 apt-get purge -y -qq murmurax >/dev/null
    left=$(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' |
        while read -r file; do [ ! -e "$file" ] && [ ! -L "$file" ] || echo "$file"; done)
    if [ -n "$left" ]; then
        echo "files of the package left after the purge:"
        echo "$left"
        exit 1
    fi
    exit 0
fi

build=$(realpath "${1:-build/ci}")
rm -f "$build"/murmurax_*.deb
# Installed paths written into files (the relay's unit) must be the package's own.
cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >/dev/null
(cd "$build" && timeout 300 cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/murmurax_*.deb)
echo "-- $deb"
dpkg-deb --field "$deb" Depends
timeout 300 lintian --fail-on error --tag-display-limit 0 "$deb"
tree=$(mktemp -d)
upper=$(mktemp -d)
trap 'rm -rf "$tree" "$upper"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
unshare --mount --propagation private "$self" --in-throwaway-root "$deb" "$build" "$upper"
echo "-- installed, ran in the test LAN and purged in a throw-away root"
