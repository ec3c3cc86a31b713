#!/usr/bin/env bash
# Installs everything the build, the programs and the tests need on Debian 12 (run as root).
# Does nothing when every package is already there, so it also works offline after the first run.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config git python3
    qt6-base-dev qt6-multimedia-dev qt6-translations-l10n libxkbcommon-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libbenchmark-dev clang libclang-rt-14-dev lld
    qtkeychain-qt6-dev libssl-dev libsodium-dev libsqlite3-dev libmosquitto-dev mosquitto
    iproute2 socat nftables tcpdump xvfb xauth x11-apps x11-utils xdotool imagemagick
    fonts-dejavu-core twm xfonts-base
    dpkg-dev lintian appstream desktop-file-utils
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} = 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
    exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
