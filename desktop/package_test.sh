#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks that lintian finds
# no error or warning in it, unpacks it into a scratch root and checks that
# the programs, their entries, metadata, manual pages and icons land where a
# desktop and a reader look for them, with the dependencies the programs need.
#   bash desktop/package_test.sh BUILD [ARCHITECTURE]   (default: this machine's)
set -euo pipefail
build=$1
architecture=${2:-$(dpkg --print-architecture)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$package" "$scratch/root"

fail() { echo "FAIL: $*"; exit 1; }

# Informational tags may stay; errors and warnings may not.
verdict=$(lintian --no-tag-display-limit "$package" 2>&1 | grep -v 'running with root privileges' || true)
grep -E '^[EW]: ' <<<"$verdict" && fail "lintian reports errors or warnings"
[ -f "$scratch/root/usr/share/doc/particlesims/copyright" ] || fail "no copyright file"
grep -q '^License: Expat' "$scratch/root/usr/share/doc/particlesims/copyright" || fail "copyright names no MIT licence"
appstreamcli validate-tree --no-net "$scratch/root" >"$scratch/appstream.log" 2>&1 || {
  cat "$scratch/appstream.log"; fail "the installed AppStream metadata does not validate"; }

for program in watersim brownsim; do
  id=org.particlesims.$program
  [ -x "$scratch/root/usr/bin/$program" ] || fail "usr/bin/$program missing"
  entry="$scratch/root/usr/share/applications/$id.desktop"
  [ -f "$entry" ] || fail "$id.desktop missing"
  desktop-file-validate "$entry" || fail "$id.desktop does not validate"
  grep -qx "Exec=$program" "$entry" || fail "$id.desktop does not start $program"
  grep -qx "Icon=$program" "$entry" || fail "$id.desktop names another icon"
  [ -f "$scratch/root/usr/share/metainfo/$id.metainfo.xml" ] || fail "$id.metainfo.xml missing"
  page="$scratch/root/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "$program(1) missing"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q "^NAME" || fail "$program(1) does not render"
  [ -f "$scratch/root/usr/share/icons/hicolor/scalable/apps/$program.svg" ] || fail "$program.svg missing"
  for size in 16 22 24 32 48 64 128 256; do
    png="$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
    [ -f "$png" ] || fail "$program ${size}x${size} icon missing"
    file "$png" | grep -q "$size x $size" || fail "$png is not ${size}x${size}"
  done
done

depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 qt6-qpa-plugins qt6-translations-l10n fonts-liberation2 fonts-dejavu-core; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -qx "qt6-wayland" <<<"$(dpkg-deb -f "$package" Recommends)" || fail "Recommends lacks qt6-wayland"
[ "$(dpkg-deb -f "$package" Architecture)" = "$architecture" ] || fail "not an $architecture package"
echo "package $(basename "$package") checked: $depends"
