#!/usr/bin/env bash
# Starts the local server and Nimbrel from a build tree on a private virtual X server, with a
# throwaway home, and waits for Nimbrel's first window; prints its X class, then stops everything.
# Usage: first-window.sh BUILD_DIR (exits non-zero when no window shows within a minute).
set -euo pipefail
build=$(cd "$1" && pwd)
readonly kTimeoutTenths=600

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-first-window-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
wait_for_file() {
  for _ in $(seq 1 100); do [ -s "$1" ] && return; sleep 0.1; done
  echo "[first-window] $2 did not start" >&2
  exit 1
}
wait_for_file "$scratch/display" "Xvfb"
DISPLAY=":$(cat "$scratch/display")"
export DISPLAY

"$build/bin/nimbrel-local-server" --port-file "$scratch/port" >/dev/null 2>&1 &
pids+=($!)
wait_for_file "$scratch/port" "the local server"
NIMBREL_API_HOST="http://127.0.0.1:$(cat "$scratch/port")"
export NIMBREL_API_HOST

mkdir -p "$scratch/home"
start=$(date +%s.%N)
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CACHE_HOME="$scratch/home/.cache" "$build/bin/Nimbrel" >"$scratch/nimbrel.log" 2>&1 &
pids+=($!)

shown() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/"Nimbrel"\)/ { print $1 }'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
  done
}
window=""
for _ in $(seq 1 "$kTimeoutTenths"); do
  window=$(shown)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "[first-window] no Nimbrel window within $((kTimeoutTenths / 10)) s; its log:" >&2
  tail -20 "$scratch/nimbrel.log" >&2
  exit 1
fi
elapsed=$(awk -v start="$start" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - start }')
echo "[first-window] shown after $elapsed s, class $(xprop -id "$window" WM_CLASS | sed 's/.*= //')"
