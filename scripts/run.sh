#!/usr/bin/env bash
# Builds Quorvel and starts the application on a Messages folder, the bundled
# demo folder by default:
#   scripts/run.sh [MESSAGES_FOLDER [DESTINATION]]
# The folder is opened for this run only; a folder chosen earlier in the window
# stays remembered.
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it says so and
# makes the command-line export instead: a full court-exhibit export (PDF,
# messages.csv, attachment copies, verification.txt) of the conversation with
# the most messages, in a new folder inside DESTINATION (default: ./exports).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
cmake --preset release >/dev/null

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  cmake --build --preset release -j "$(nproc)" --target quorvel demo-folder >&2
  exec build/release/bin/quorvel "${1:-build/release/demo/Messages}"
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): making the command-line export instead of starting the window." >&2
cmake --build --preset release -j "$(nproc)" --target quorvel-cli demo-folder >&2

cli=build/release/cli/quorvel-cli
folder=${1:-build/release/demo/Messages}
destination=${2:-exports}
mkdir -p "$destination"

conversation=$("$cli" conversations --folder "$folder" | jq -r '.conversations | max_by(.messageCount) | .id // empty')
if [[ -z "$conversation" ]]; then
  echo "No conversation to export in $folder" >&2
  exit 1
fi

summary=$("$cli" export --folder "$folder" --conversation "$conversation" --into "$destination")
echo "$summary"
echo "Export written to: $(jq -r .folder <<<"$summary")" >&2
