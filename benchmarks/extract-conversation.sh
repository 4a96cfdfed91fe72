#!/usr/bin/env bash
# Writes a Messages folder holding only some chats of another one: their chat
# rows, members, messages, attachment rows and Recently Deleted rows, in a new
# chat.db with the same schema.
#   benchmarks/extract-conversation.sh SOURCE_FOLDER CHAT_ROWIDS OUT_FOLDER
# CHAT_ROWIDS is a comma-separated list ("104" or "1,2"). The source is only
# read; OUT_FOLDER must not exist yet.
set -euo pipefail

if [[ $# -ne 3 || ! $2 =~ ^[0-9]+(,[0-9]+)*$ ]]; then
  echo "usage: $0 SOURCE_FOLDER CHAT_ROWIDS OUT_FOLDER" >&2
  exit 2
fi
source_db=$(realpath "$1/chat.db")
chats=$2
out=$3
[[ -e $out ]] && { echo "$0: $out already exists" >&2; exit 1; }

partial="$out.partial"
rm -rf "$partial"
mkdir -p "$partial"
sqlite3 -readonly "$source_db" ".schema --nosys" | sqlite3 "$partial/chat.db"
has_recoverable=$(sqlite3 -readonly "$source_db" \
  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'chat_recoverable_message_join'")
recoverable=""
if [[ $has_recoverable == 1 ]]; then
  recoverable="INSERT INTO chat_recoverable_message_join
  SELECT * FROM source.chat_recoverable_message_join WHERE chat_id IN ($chats);"
fi
sqlite3 "$partial/chat.db" <<SQL
ATTACH '$source_db' AS source;
BEGIN;
INSERT INTO chat SELECT * FROM source.chat WHERE ROWID IN ($chats);
INSERT INTO chat_handle_join SELECT * FROM source.chat_handle_join WHERE chat_id IN ($chats);
INSERT INTO chat_message_join SELECT * FROM source.chat_message_join WHERE chat_id IN ($chats);
$recoverable
INSERT INTO message SELECT * FROM source.message WHERE ROWID IN (
  SELECT message_id FROM main.chat_message_join
  $([[ $has_recoverable == 1 ]] && echo "UNION SELECT message_id FROM main.chat_recoverable_message_join"));
INSERT INTO handle SELECT * FROM source.handle WHERE ROWID IN (
  SELECT handle_id FROM main.chat_handle_join UNION SELECT handle_id FROM main.message
  UNION SELECT other_handle FROM main.message);
INSERT INTO message_attachment_join SELECT * FROM source.message_attachment_join
  WHERE message_id IN (SELECT ROWID FROM main.message);
INSERT INTO attachment SELECT * FROM source.attachment
  WHERE ROWID IN (SELECT attachment_id FROM main.message_attachment_join);
COMMIT;
SQL
mv "$partial" "$out"
