#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch
# root and checks that the programs, their entries and icons land where a
# desktop looks for them, with the dependencies the programs need.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$package" "$scratch/root"

fail() { echo "FAIL: $*"; exit 1; }
for program in watersim brownsim; do
  [ -x "$scratch/root/usr/bin/$program" ] || fail "usr/bin/$program missing"
  entry="$scratch/root/usr/share/applications/$program.desktop"
  [ -f "$entry" ] || fail "$program.desktop missing"
  desktop-file-validate "$entry" || fail "$program.desktop does not validate"
  grep -qx "Exec=$program" "$entry" || fail "$program.desktop does not start $program"
  grep -qx "Icon=$program" "$entry" || fail "$program.desktop names another icon"
  [ -f "$scratch/root/usr/share/icons/hicolor/scalable/apps/$program.svg" ] || fail "$program.svg missing"
  for size in 16 22 24 32 48 64 128 256; do
    png="$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
    [ -f "$png" ] || fail "$program ${size}x${size} icon missing"
    file "$png" | grep -q "$size x $size" || fail "$png is not ${size}x${size}"
  done
done

depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 qt6-qpa-plugins fonts-liberation2 fonts-dejavu-core; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$package" Architecture)" = amd64 ] || fail "not an amd64 package"
echo "package $(basename "$package") checked: $depends"
