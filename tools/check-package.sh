#!/usr/bin/env bash
# Builds the Debian package in a build folder, checks it (lintian without errors, the desktop
# entry, the AppStream metadata), installs it with apt-get and runs the installed terminal
# program in the isolated test LAN against the build tree's copy, then removes it again. Root; a
# few minutes at most.
#   tools/check-package.sh [BUILD_DIR, default build/ci]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/ci}")
rm -f "$build"/murmurax_*.deb
# Installed paths written into files (the relay's unit) must be the package's own.
cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >/dev/null
(cd "$build" && timeout 300 cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/murmurax_*.deb)
echo "-- $(basename "$deb")"
dpkg-deb --field "$deb" Depends
timeout 300 lintian --fail-on error --tag-display-limit 0 "$deb"
tree=$(mktemp -d)
# The package is removed again at the end, so that the next run installs its own build.
trap 'rm -rf "$tree"; DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq murmurax >/dev/null 2>&1' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -qq "$deb" >/dev/null
timeout 120 tests/lan/test_installed_lan.sh /usr/bin/murmurax-cli "$build/src/app/murmurax-cli" data
