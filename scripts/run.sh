#!/usr/bin/env bash
# Builds Quorvel and runs its main job: a full court-exhibit export (PDF,
# messages.csv, attachment copies, verification.txt) of the conversation with
# the most messages in a Messages folder, the bundled demo folder by default.
#   scripts/run.sh [MESSAGES_FOLDER [DESTINATION]]
# The export folder is made inside DESTINATION (default: ./exports).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

cmake --preset release >/dev/null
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
