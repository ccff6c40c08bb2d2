#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and checks what a desktop needs of it: the program
# in bin/ finding libApp.so through its relative run path (no LD_LIBRARY_PATH), a desktop entry that
# desktop-file-validate accepts and that names the installed program and an installed icon.
# Usage: install_bundle.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

program=$prefix/bin/Nimbrel
library=$prefix/lib/libApp.so
entry=$prefix/share/applications/app.nimbrel.Nimbrel.desktop
[ -x "$program" ] || fail "no program at bin/Nimbrel"
[ -f "$library" ] || fail "no library at lib/libApp.so"
[ -f "$entry" ] || fail "no desktop entry at share/applications/app.nimbrel.Nimbrel.desktop"

runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/../lib' ] || fail "run path of the installed program is '$runpath'"
# The build tree's library must not be the one found: only the relative run path is left.
resolved=$(env -u LD_LIBRARY_PATH ldd "$program" | awk '$1 == "libApp.so" { print $3 }')
[ "$resolved" -ef "$library" ] || fail "libApp.so resolves to '$resolved', not the installed one"
if env -u LD_LIBRARY_PATH ldd "$program" | grep -q 'not found'; then
  fail "unresolved libraries: $(env -u LD_LIBRARY_PATH ldd "$program" | grep 'not found' | tr -d '\t')"
fi

if [ -f "$entry" ]; then
  if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
  fi
  value() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(value Exec)" = "$program" ] || fail "Exec is '$(value Exec)', not the installed program"
  icon=$(value Icon)
  [ "$icon" = app.nimbrel.Nimbrel ] || fail "Icon is '$icon'"
  for icon_file in scalable/apps/"$icon".svg 256x256/apps/"$icon".png; do
    [ -s "$prefix/share/icons/hicolor/$icon_file" ] || fail "no icon at share/icons/hicolor/$icon_file"
  done
  [ "$(value Name)" = Nimbrel ] || fail "Name is '$(value Name)'"
  [ "$(value StartupWMClass)" = Nimbrel ] || fail "StartupWMClass is '$(value StartupWMClass)'"
  value Categories | grep -q 'InstantMessaging' || fail "Categories lack InstantMessaging"
fi

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "installed bundle in $prefix is complete"
