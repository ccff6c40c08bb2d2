#!/usr/bin/env bash
# Starts a throwaway PulseAudio daemon whose default sink is a null sink and whose default source is
# a mono microphone fed by that sink's monitor (what a test plays, a recorder hears; Qt lists no
# monitor sources as inputs, hence the remapped source), runs the given command against it, and
# stops the daemon afterwards. Without PulseAudio the command runs as it is (tests needing audio skip).
set -euo pipefail

if ! command -v pulseaudio >/dev/null 2>&1; then
  exec "$@"
fi

audio_home=$(mktemp -d)
pulse_pid=""
stop_audio() {
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2>/dev/null || true
    # The daemon tidies its runtime folder as it goes: wait for it before removing the folder.
    for _ in $(seq 1 50); do kill -0 "$pulse_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$audio_home" 2>/dev/null || true
}
trap stop_audio EXIT

# Its own runtime folder and socket; clients find it through PULSE_SERVER whatever HOME a test sets.
XDG_RUNTIME_DIR="$audio_home" HOME="$audio_home" pulseaudio --daemonize=yes -n \
  --exit-idle-time=-1 --use-pid-file=yes --log-target=file:"$audio_home/log" \
  -L "module-null-sink sink_name=nimbrel_null rate=44100" \
  -L "module-remap-source master=nimbrel_null.monitor source_name=nimbrel_mic channels=1 channel_map=mono" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$audio_home/native" 2>/dev/null || true
if [ -f "$audio_home/pulse/pid" ]; then
  pulse_pid=$(cat "$audio_home/pulse/pid")
  export PULSE_SERVER="unix:$audio_home/native"
  pactl set-default-sink nimbrel_null >/dev/null 2>&1 || true
  pactl set-default-source nimbrel_mic >/dev/null 2>&1 || true
else
  echo "[test] PulseAudio did not start: tests needing audio skip" >&2
fi

status=0
"$@" || status=$?
exit "$status"
