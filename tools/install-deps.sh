#!/usr/bin/env bash
# Installs everything the build, the programs and the tests need on Debian 12 (run as root).
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build pkg-config git python3 \
    qt6-base-dev qt6-multimedia-dev libxkbcommon-dev \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    libbenchmark-dev clang libclang-rt-14-dev \
    iproute2 xvfb xauth x11-apps x11-utils imagemagick fonts-dejavu-core >/dev/null
