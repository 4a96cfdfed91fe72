#!/usr/bin/env bash
# Runs the three Messages-source benchmarks, each beside its reference in the
# same run, and prints the ratios; then the share of its step budget that the
# busiest statement uses, and the folding of a million tapbacks on one message.
#   benchmarks/run-benchmarks.sh [FOLDER]
# FOLDER defaults to build/bench-data/Messages, generated (about 1 GB) when it
# has no chat.db. Each figure is the fastest of $REPEAT runs on a warm page cache.
#   open  MessagesLibrary construction   vs  cp chat.db* + sha256sum     target <= 1.0x
#   list  conversations()                vs  sqlite3 counts statement    target <= 1.2x
#   load  load() of largest conversation vs  sqlite3 messages statement  target <= 1.5x
#   messages  quorvel-cli messages of it  vs  cp chat.db* + sqlite3 listing and messages statements
#                                                                        target <= 1.3x,
#             and its peak memory against load()'s own                   target <= 1.3x
#   work  most steps of one statement (listing, owner and load of every
#         conversation) over the budget each statement has           target <= 0.1
#   fold  load() of one message with a million tapbacks (build/bench-data/Tapbacks,
#         generated when missing), in seconds                         target: a few
# Then benchmarks/run-photo-benchmark.sh: 200 photos of 12 megapixels, JPEG
# against djpeg and HEIC against heif-convert (PHOTOS=0 leaves it out);
# benchmarks/run-streaming-benchmark.sh: peak memory and wall time of long
# renders and of 3,000 photos (STREAMING=0 leaves it out);
# benchmarks/run-memory-benchmark.sh: peak memory and wall time of a long
# export and a 10,000-message render of FOLDER (MEMORY=0 leaves it out);
# benchmarks/run-start-benchmark.sh: rendering a 1,000-message conversation out
# of FOLDER against cp + sha256sum of chat.db + rendering it from a folder
# holding only it (START=0 leaves it out); then
# benchmarks/run-rsmf-benchmark.sh: the RSMF files of 100,000 messages with
# 2,000 photos against zip -0 of the same files (RSMF=0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."

REPEAT=${REPEAT:-3}
folder=${1:-build/bench-data/Messages}

# Tools of the references: sqlite3, GNU time (peak memory), coreutils.
source benchmarks/tools.sh
install_missing sqlite3=sqlite3 time=time python3=python3

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-bench make-large-folder make-tapback-folder quorvel-cli >&2
bin=build/release/benchmarks

ensure_large_folder "$folder"
db=$folder/chat.db
printf 'Folder: %s, chat.db %s bytes, %s messages\n' "$folder" "$(stat -c %s "$db")" \
  "$(sqlite3 -readonly "$db" 'SELECT COUNT(*) FROM message')"
cat "$folder"/chat.db* >/dev/null  # warm the page cache for both sides

now() { date +%s.%N; }

# best_of CMD...: the shortest wall time, in seconds, of $REPEAT runs of CMD.
best_of() {
  local best="" start end t
  for ((i = 0; i < REPEAT; i++)); do
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# --- open: copy + SHA-256 + first queries, against cp and sha256sum --------
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy_and_hash() {
  rm -rf "$scratch/x" && mkdir "$scratch/x"
  cp "$folder"/chat.db* "$scratch/x/" && sha256sum "$scratch/x/chat.db"
}
open_ref=$(best_of copy_and_hash)
open_out=$("$bin/quorvel-bench" open "$folder" --repeat "$REPEAT")
open_lib=$(field seconds "$open_out")

# --- list: conversations() against the counts statement ---------------------
retracted=0
[[ $(sqlite3 -readonly "$db" "SELECT COUNT(*) FROM pragma_table_info('message') WHERE name = 'date_retracted'") == 1 ]] &&
  retracted=m.date_retracted
counts="SELECT cmj.chat_id, COUNT(*), MIN(NULLIF(m.date, 0)), MAX(NULLIF(m.date, 0))
FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id
WHERE COALESCE(m.associated_message_type, 0) NOT BETWEEN 2000 AND 3006
  AND (m.item_type IN (1, 2, 3)
    OR length(trim(COALESCE(m.text, ''))) > 0 OR m.attributedBody IS NOT NULL
    OR COALESCE($retracted, 0) != 0
    OR EXISTS (SELECT 1 FROM message_attachment_join maj WHERE maj.message_id = m.ROWID))
GROUP BY cmj.chat_id"
list_ref=$(best_of sqlite3 -readonly "$db" "$counts")
list_out=$("$bin/quorvel-bench" list "$folder" --repeat "$REPEAT")
list_lib=$(field seconds "$list_out")

# --- load: the largest conversation against the messages statement ----------
load_out=$("$bin/quorvel-bench" load "$folder" --repeat "$REPEAT")
load_lib=$(field seconds "$load_out")
load_rss=$(field peak_rss_kib "$load_out")
chats=$(field chats "$load_out")
column() {  # the optional column, or its constant when the database lacks it
  if [[ $(sqlite3 -readonly "$db" "SELECT COUNT(*) FROM pragma_table_info('message') WHERE name = '$1'") == 1 ]]; then
    echo "m.$1 AS $1"
  else
    echo "$2 AS $1"
  fi
}
messages="SELECT DISTINCT m.ROWID, m.guid, m.text, m.attributedBody, m.handle_id, m.service, m.date, m.is_from_me,
       m.item_type, m.group_title, m.group_action_type, m.other_handle,
       m.associated_message_guid, m.associated_message_type, $(column associated_message_emoji NULL),
       $(column date_edited 0), $(column date_retracted 0), m.is_audio_message
FROM message m JOIN chat_message_join cmj ON cmj.message_id = m.ROWID
WHERE cmj.chat_id IN ($chats)
ORDER BY m.date, m.ROWID"
load_ref=$(best_of sqlite3 -readonly "$db" "$messages")
load_ref_rss=$( { /usr/bin/time -f %M sqlite3 -readonly "$db" "$messages" >/dev/null; } 2>&1 | tail -1)

# --- messages: the command-line tool's JSON of the largest conversation ------
cli=build/release/cli/quorvel-cli
largest=$("$cli" conversations --folder "$folder" |
  python3 -c 'import json, sys; print(max(json.load(sys.stdin)["conversations"], key=lambda c: c["messageCount"])["id"])')
cli_messages() { "$cli" messages --folder "$folder" --conversation "$largest"; }
fresh_copy_statements() {
  rm -rf "$scratch/y" && mkdir "$scratch/y"
  cp "$folder"/chat.db* "$scratch/y/"
  sqlite3 -readonly "$scratch/y/chat.db" "$counts" && sqlite3 -readonly "$scratch/y/chat.db" "$messages"
}
messages_lib=$(best_of cli_messages)
messages_ref=$(best_of fresh_copy_statements)
messages_rss=$( { /usr/bin/time -f %M "$cli" messages --folder "$folder" --conversation "$largest" >/dev/null; } 2>&1 | tail -1)

# --- work: every statement's steps against its budget -----------------------
work_out=$("$bin/quorvel-bench" work "$folder" --repeat 1)

# --- fold: a million tapbacks on one message ----------------------------------
tapbacks=${TAPBACK_FOLDER:-build/bench-data/Tapbacks}
if [[ ! -f $tapbacks/chat.db ]]; then
  echo "Generating $tapbacks (one message, a million tapbacks)..." >&2
  "$bin/make-tapback-folder" "$tapbacks" >&2
fi
fold_out=$("$bin/quorvel-bench" load "$tapbacks" --repeat "$REPEAT")

echo
printf '%-6s %12s %12s %8s %8s  %s\n' case library_s reference_s ratio target detail
printf '%-6s %12s %12s %8s %8s  %s\n' open "$open_lib" "$open_ref" "$(ratio "$open_lib" "$open_ref")" 1.0 \
  "reference: cp chat.db* + sha256sum"
printf '%-6s %12s %12s %8s %8s  %s\n' list "$list_lib" "$list_ref" "$(ratio "$list_lib" "$list_ref")" 1.2 \
  "$(field conversations "$list_out") conversations; reference: sqlite3 counts statement"
printf '%-6s %12s %12s %8s %8s  %s\n' load "$load_lib" "$load_ref" "$(ratio "$load_lib" "$load_ref")" 1.5 \
  "chats $chats, $(field messages "$load_out") messages; reference: sqlite3 messages statement"
printf '%-6s %12s %12s %8s %8s  %s\n' messages "$messages_lib" "$messages_ref" "$(ratio "$messages_lib" "$messages_ref")" 1.3 \
  "quorvel-cli messages; reference: cp chat.db* + sqlite3 listing and messages statements"
echo
echo "Peak memory (RSS): quorvel-cli messages $((messages_rss / 1024)) MiB against load $((load_rss / 1024)) MiB" \
  "(ratio $(ratio "$messages_rss" "$load_rss"), target 1.3)"
printf 'work: the busiest statement took %s steps of its budget of %s (share %s, target <= 0.1); %s conversations, %s messages\n' \
  "$(field most_steps "$work_out")" "$(field budget "$work_out")" "$(field share "$work_out")" \
  "$(field conversations "$work_out")" "$(field messages "$work_out")"
printf 'fold: %s s to load one message with its tapbacks (%s)\n' "$(field seconds "$fold_out")" \
  "$(grep -o 'messages=[^ ]*' <<<"$fold_out")"
echo
echo "Peak memory (RSS): quorvel-bench load $((load_rss / 1024)) MiB; sqlite3 messages statement $((load_ref_rss / 1024)) MiB"
echo "Library timings are measured inside the process; reference timings include starting the command."

if [[ ${PHOTOS:-200} != 0 ]]; then
  echo
  benchmarks/run-photo-benchmark.sh
fi

if [[ ${STREAMING:-1} != 0 ]]; then
  echo
  benchmarks/run-streaming-benchmark.sh "$folder"
fi

if [[ ${MEMORY:-1} != 0 ]]; then
  echo
  benchmarks/run-memory-benchmark.sh "$folder"
fi

if [[ ${START:-1} != 0 ]]; then
  echo
  benchmarks/run-start-benchmark.sh "$folder"
fi

if [[ ${RSMF:-1} != 0 ]]; then
  echo
  benchmarks/run-rsmf-benchmark.sh
fi
