#!/usr/bin/env bash
# Builds the application and saves a PNG of each screen (onboarding, onboarding
# with the error, waiting, the main window with a conversation and its preview,
# the end of its settings form, a group conversation, the export alert) on the
# bundled demo folder, or on the Messages folder given, using Qt's offscreen
# platform (no display needed):
#   scripts/screenshots.sh [MESSAGES_FOLDER]
# The pictures go to build/<preset>/screenshots (preset: $PRESET, default dev).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
preset=${PRESET:-dev}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}" --target quorvel-screenshots demo-folder >&2

output=build/$preset/screenshots
rm -rf "$output"
QT_QPA_PLATFORM=offscreen build/"$preset"/tools/screenshots/quorvel-screenshots \
  "${1:-build/$preset/demo/Messages}" "$output"
