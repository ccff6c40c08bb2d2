#!/usr/bin/env bash
# Runs inside dbus-run-session: starts a throwaway Secret Service, then the given command.
set -euo pipefail

keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
# The keyring daemon keeps its files in its own throwaway folder, unlocked with a throwaway password.
eval "$(printf 'nimbrel-ci' | XDG_DATA_HOME="$keyring_home" HOME="$keyring_home" \
  gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL

"$@"
