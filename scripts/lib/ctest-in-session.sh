#!/usr/bin/env bash
# Runs inside dbus-run-session: starts a throwaway Secret Service, then ctest on the build tree in
# NIMBREL_TEST_TREE (build/debug when unset).
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$NIMBREL_ROOT"

keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
# The keyring daemon keeps its files in its own throwaway folder, unlocked with a throwaway password.
eval "$(printf 'nimbrel-ci' | XDG_DATA_HOME="$keyring_home" HOME="$keyring_home" \
  gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL

ctest --test-dir "${NIMBREL_TEST_TREE:-build/debug}" --output-on-failure -j"$(nimbrel_jobs)" "$@"
