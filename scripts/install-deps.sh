#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# this machine lacks. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  # Saving plots as SVG.
  qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
  clang libclang-rt-14-dev
  xvfb xauth xdotool libxcb1-dev
  weston qt6-wayland libwayland-dev
  dpkg-dev desktop-file-utils file
  lintian appstream man-db groff-base
  # Reading a saved CSV back: Python's csv module, and a spreadsheet (ssconvert).
  python3 gnumeric
  # Reading a saved trajectory back (ASE), and drawing the guide's figures.
  python3-ase gnuplot-nox
  # Cross-building for arm64 and running its programs under emulation; the
  # target's libraries through multiarch, beside the native ones.
  g++-aarch64-linux-gnu qemu-user
  qt6-base-dev:arm64 qt6-svg-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libxcb1-dev:arm64
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# The arm64 packages come from the same archive once dpkg accepts the architecture.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
