#!/usr/bin/env bash
# cmake/moc_cache.py with a stand-in moc that, like moc, names the header by a path relative to its
# output: a second build folder at the same place against the sources is served from the cache, one
# placed elsewhere gets an output naming the header by its own relative path.
set -euo pipefail
cache=$(cd "$(dirname "$0")/../.." && pwd)/cmake/moc_cache.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/app" "$work/elsewhere/deep"
printf 'class Page : public QObject { Q_OBJECT };\n' >"$work/src/app/page.h"
cat >"$work/moc" <<'MOC'
#!/usr/bin/env bash
# Writes "#include <header relative to the output>" and the dependency file, and counts its runs.
out= input= dep=
while [ $# -gt 0 ]; do
  case $1 in -o) out=$2; shift 2 ;; --output-dep-file) dep=1; shift ;; -*) shift ;; *) input=$1; shift ;; esac
done
echo run >>"$(dirname "$0")/runs"
printf '#include "%s"\n' "$(realpath --relative-to="$(dirname "$out")" "$input")" >"$out"
[ -z "$dep" ] || printf '%s: %s\n' "$out" "$input" >"$out.d"
MOC
chmod +x "$work/moc"
export NIMBREL_MOC_CACHE=$work/cache

run() { # build folder
  mkdir -p "$1/autogen"
  python3 -S "$cache" "$work/moc" "$work/src" "$1" --output-dep-file -o "$1/autogen/moc_page.cpp" "$work/src/app/page.h"
  # The output must name the header that exists from where it stands.
  local named
  named=$(sed -n 's/#include "\(.*\)"/\1/p' "$1/autogen/moc_page.cpp")
  [ -f "$1/autogen/$named" ] || { echo "FAIL: $1 names $named, which is not there"; exit 1; }
}
runs() { wc -l <"$work/runs"; }

run "$work/src/build/one"
run "$work/src/build/two"
[ "$(runs)" -eq 1 ] || { echo "FAIL: a second folder at the same depth ran moc again"; exit 1; }
echo "ok: a second build folder beside the first is served from the cache"
run "$work/elsewhere/deep/three"
[ "$(runs)" -eq 2 ] || { echo "FAIL: a folder elsewhere did not run moc"; exit 1; }
echo "ok: a build folder elsewhere names the header from where it stands"
