#!/usr/bin/env bash
# Times `quorvel-cli render` of a 1,000-message conversation out of the
# 1,000,000-message folder, where taking the snapshot and finding the
# conversation weigh more than the rendering, against its reference:
#   render     quorvel-cli render --folder FOLDER --conversation ID
#   reference  cp of FOLDER's chat.db files + sha256sum of the copied chat.db
#              + quorvel-cli render of the same conversation from a folder
#              holding only it (made by benchmarks/extract-conversation.sh)
# target: render <= 0.8x reference. The two run in $PAIRS interleaved pairs,
# alternating which goes first, on a warm page cache; the medians of both and
# of the pairs' ratios are printed.
#   benchmarks/run-start-benchmark.sh [FOLDER]
# FOLDER defaults to build/bench-data/Messages (generated when it has no
# chat.db). CONVERSATION is the one-to-one chat identifier to render (the
# generator's +12015550095 holds about 1,000 messages). CLI, when set, is the
# quorvel-cli to time (for instance one built from an earlier commit); both
# sides then use it.
set -euo pipefail
cd "$(dirname "$0")/.."

PAIRS=${PAIRS:-7}
CONVERSATION=${CONVERSATION:-+12015550095}
folder=${1:-build/bench-data/Messages}

source benchmarks/tools.sh
install_missing sqlite3=sqlite3

if [[ -z ${CLI:-} ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${JOBS:-4}" --target quorvel-cli make-large-folder >&2
  CLI=build/release/cli/quorvel-cli
fi
ensure_large_folder "$folder"

chats=$(sqlite3 -readonly "$folder/chat.db" \
  "SELECT group_concat(ROWID) FROM chat WHERE chat_identifier = '$CONVERSATION' AND style = 45")
[[ -n $chats ]] || { echo "$0: no one-to-one chat $CONVERSATION in $folder" >&2; exit 1; }
alone=$(dirname "$folder")/alone-${CONVERSATION//[^0-9A-Za-z@.]/_}
[[ -f $alone/chat.db ]] || benchmarks/extract-conversation.sh "$folder" "$chats" "$alone"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat "$folder"/chat.db* "$alone"/chat.db >/dev/null  # warm the page cache for both sides

now() { date +%s.%N; }
seconds() {  # seconds CMD...: the wall time of one run of CMD
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

render_from_folder() {
  "$CLI" render --folder "$folder" --conversation "$CONVERSATION" --out "$scratch/render.pdf" --force
}
reference() {
  rm -rf "$scratch/copy" && mkdir "$scratch/copy"
  cp "$folder"/chat.db* "$scratch/copy/" && sha256sum "$scratch/copy/chat.db"
  "$CLI" render --folder "$alone" --conversation "$CONVERSATION" --out "$scratch/alone.pdf" --force
}

messages=$("$CLI" messages --folder "$alone" --conversation "$CONVERSATION" |
  sed -n 's/.*"messageCount": *\([0-9]*\).*/\1/p' | head -n 1)
printf 'Folder: %s (chat.db %s bytes); conversation %s (chats %s, %s messages)\n' "$folder" \
  "$(stat -c %s "$folder/chat.db")" "$CONVERSATION" "$chats" "$messages"

render_times=() reference_times=() ratios=()
for ((i = 0; i < PAIRS; i++)); do
  if ((i % 2 == 0)); then
    r=$(seconds render_from_folder)
    b=$(seconds reference)
  else
    b=$(seconds reference)
    r=$(seconds render_from_folder)
  fi
  render_times+=("$r") reference_times+=("$b")
  ratios+=("$(awk -v a="$r" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
  printf 'pair %d: render %s s, reference %s s, ratio %s\n' "$((i + 1))" "$r" "$b" "${ratios[-1]}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lowest=$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)
highest=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)
echo
printf '%-8s %12s %12s %8s %8s\n' case render_s reference_s ratio target
printf '%-8s %12s %12s %8s %8s  %s\n' start "$(median "${render_times[@]}")" "$(median "${reference_times[@]}")" \
  "$(median "${ratios[@]}")" 0.8 "medians of $PAIRS pairs; ratios $lowest to $highest"
