#!/usr/bin/env bash
# Fails unless each manual page formats with no warning at all, both through
# groff with every warning on and through man as a reader would open it, and
# has the sections a reader looks for.
set -euo pipefail
export LC_ALL=C.UTF-8
for page in "$@"; do
  warnings=$(groff -ww -z -mandoc -Tutf8 -k "$page" 2>&1)
  [ -z "$warnings" ] || { echo "FAIL: groff warns about $page:"; echo "$warnings"; exit 1; }
  shown=$(MANWIDTH=80 man --warnings=all -l "$page" 2>"${TMPDIR:-/tmp}/man-stderr.$$")
  warnings=$(cat "${TMPDIR:-/tmp}/man-stderr.$$"); rm -f "${TMPDIR:-/tmp}/man-stderr.$$"
  [ -z "$warnings" ] || { echo "FAIL: man warns about $page:"; echo "$warnings"; exit 1; }
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT "SEE ALSO"; do
    grep -qx "$section" <<<"$shown" || { echo "FAIL: $page has no $section section"; exit 1; }
  done
  for variable in DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM PARTICLESIMS_LITERAL; do
    grep -qw "$variable" <<<"$shown" || { echo "FAIL: $page does not mention $variable"; exit 1; }
  done
  echo "$page: formats cleanly"
done
