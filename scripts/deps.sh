#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config dpkg-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n
  qt6-webengine-dev libqt6sql6-ibase libqt6svg6
  libfbclient2 firebird3.0-server-core firebird3.0-utils firebird-dev
  nlohmann-json3-dev zlib1g-dev libzip-dev libfreexl-dev libsodium-dev
  libcpp-httplib-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  # The desktop test: X server, window manager, session bus, accessibility
  # bus and its Python bindings, key and mouse events, screenshots.
  openbox dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 xdotool python3-pil
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
