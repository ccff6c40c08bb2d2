#!/usr/bin/env bash
# Runs inside dbus-run-session: starts a throwaway Secret Service and a PulseAudio null sink, then
# ctest on the build tree in NIMBREL_TEST_TREE (build/debug when unset).
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$NIMBREL_ROOT"

bash "$NIMBREL_ROOT/scripts/lib/with-secret-service.sh" \
  bash "$NIMBREL_ROOT/scripts/lib/with-null-audio.sh" \
  ctest --test-dir "${NIMBREL_TEST_TREE:-build/debug}" --output-on-failure -j"$(nimbrel_jobs)" "$@"
