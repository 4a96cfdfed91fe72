// The table definitions of real Messages databases: a current macOS one and an
// old one (before 10.13) that lacks the optional message columns and stores
// dates in seconds. Written from the published facts about real chat.db files.
#include "Schema.h"

namespace quorvel::fixtures {

// Eight tables, created without indexes, which kCurrentIndexes adds later. Constraints that limit
// what the writer can insert: handle rejects two rows with the same id and service;
// chat_message_join and chat_recoverable_message_join key on (chat_id, message_id), so a message
// joins a chat only once; attachment needs a distinct guid and original_guid; and the recoverable
// table's CHECK rejects a delete_date of 0. Columns the writer's inserts do not name keep their
// DEFAULT, mostly 0, or NULL.
const char* const kCurrentSchema = R"SQL(
CREATE TABLE handle (
    ROWID               INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,
    id                  TEXT NOT NULL,
    country             TEXT,
    service             TEXT NOT NULL,
    uncanonicalized_id  TEXT,
    person_centric_id   TEXT,
    UNIQUE (id, service)
);
CREATE TABLE chat (
    ROWID                          INTEGER PRIMARY KEY AUTOINCREMENT,
    guid                           TEXT UNIQUE NOT NULL,
    style                          INTEGER,
    state                          INTEGER,
    account_id                     TEXT,
    properties                     BLOB,
    chat_identifier                TEXT,
    service_name                   TEXT,
    room_name                      TEXT,
    account_login                  TEXT,
    is_archived                    INTEGER DEFAULT 0,
    last_addressed_handle          TEXT,
    display_name                   TEXT,
    group_id                       TEXT,
    is_filtered                    INTEGER DEFAULT 0,
    successful_query               INTEGER,
    engram_id                      TEXT,
    server_change_token            TEXT,
    ck_sync_state                  INTEGER DEFAULT 0,
    original_group_id              TEXT,
    last_read_message_timestamp    INTEGER DEFAULT 0,
    cloudkit_record_id             TEXT,
    last_addressed_sim_id          TEXT,
    is_blackholed                  INTEGER DEFAULT 0,
    syndication_date               INTEGER DEFAULT 0,
    syndication_type               INTEGER DEFAULT 0,
    is_recovered                   INTEGER DEFAULT 0,
    is_deleting_incoming_messages  INTEGER DEFAULT 0
);
CREATE TABLE message (
    ROWID                              INTEGER PRIMARY KEY AUTOINCREMENT,
    guid                               TEXT UNIQUE NOT NULL,
    text                               TEXT,
    replace                            INTEGER DEFAULT 0,
    service_center                     TEXT,
    handle_id                          INTEGER DEFAULT 0,
    subject                            TEXT,
    country                            TEXT,
    attributedBody                     BLOB,
    version                            INTEGER DEFAULT 0,
    type                               INTEGER DEFAULT 0,
    service                            TEXT,
    account                            TEXT,
    account_guid                       TEXT,
    error                              INTEGER DEFAULT 0,
    date                               INTEGER,
    date_read                          INTEGER,
    date_delivered                     INTEGER,
    is_delivered                       INTEGER DEFAULT 0,
    is_finished                        INTEGER DEFAULT 0,
    is_emote                           INTEGER DEFAULT 0,
    is_from_me                         INTEGER DEFAULT 0,
    is_empty                           INTEGER DEFAULT 0,
    is_delayed                         INTEGER DEFAULT 0,
    is_auto_reply                      INTEGER DEFAULT 0,
    is_prepared                        INTEGER DEFAULT 0,
    is_read                            INTEGER DEFAULT 0,
    is_system_message                  INTEGER DEFAULT 0,
    is_sent                            INTEGER DEFAULT 0,
    has_dd_results                     INTEGER DEFAULT 0,
    is_service_message                 INTEGER DEFAULT 0,
    is_forward                         INTEGER DEFAULT 0,
    was_downgraded                     INTEGER DEFAULT 0,
    is_archive                         INTEGER DEFAULT 0,
    cache_has_attachments              INTEGER DEFAULT 0,
    cache_roomnames                    TEXT,
    was_data_detected                  INTEGER DEFAULT 0,
    was_deduplicated                   INTEGER DEFAULT 0,
    is_audio_message                   INTEGER DEFAULT 0,
    is_played                          INTEGER DEFAULT 0,
    date_played                        INTEGER,
    item_type                          INTEGER DEFAULT 0,
    other_handle                       INTEGER DEFAULT 0,
    group_title                        TEXT,
    group_action_type                  INTEGER DEFAULT 0,
    share_status                       INTEGER DEFAULT 0,
    share_direction                    INTEGER DEFAULT 0,
    is_expirable                       INTEGER DEFAULT 0,
    expire_state                       INTEGER DEFAULT 0,
    message_action_type                INTEGER DEFAULT 0,
    message_source                     INTEGER DEFAULT 0,
    associated_message_guid            TEXT,
    associated_message_type            INTEGER DEFAULT 0,
    balloon_bundle_id                  TEXT,
    payload_data                       BLOB,
    expressive_send_style_id           TEXT,
    associated_message_range_location  INTEGER DEFAULT 0,
    associated_message_range_length    INTEGER DEFAULT 0,
    time_expressive_send_played        INTEGER,
    message_summary_info               BLOB,
    ck_sync_state                      INTEGER DEFAULT 0,
    ck_record_id                       TEXT,
    ck_record_change_tag               TEXT,
    destination_caller_id              TEXT,
    is_corrupt                         INTEGER DEFAULT 0,
    reply_to_guid                      TEXT,
    sort_id                            INTEGER,
    is_spam                            INTEGER DEFAULT 0,
    has_unseen_mention                 INTEGER DEFAULT 0,
    thread_originator_guid             TEXT,
    thread_originator_part             TEXT,
    syndication_ranges                 TEXT,
    synced_syndication_ranges          TEXT,
    was_delivered_quietly              INTEGER DEFAULT 0,
    did_notify_recipient               INTEGER DEFAULT 0,
    date_retracted                     INTEGER DEFAULT 0,
    date_edited                        INTEGER DEFAULT 0,
    was_detonated                      INTEGER DEFAULT 0,
    part_count                         INTEGER,
    is_stewie                          INTEGER DEFAULT 0,
    is_kt_verified                     INTEGER DEFAULT 0,
    is_sos                             INTEGER DEFAULT 0,
    is_critical                        INTEGER DEFAULT 0,
    bia_reference_id                   TEXT DEFAULT NULL,
    fallback_hash                      TEXT DEFAULT NULL,
    associated_message_emoji           TEXT DEFAULT NULL,
    is_pending_satellite_send          INTEGER DEFAULT 0,
    needs_relay                        INTEGER DEFAULT 0,
    schedule_type                      INTEGER DEFAULT 0,
    schedule_state                     INTEGER DEFAULT 0,
    sent_or_received_off_grid          INTEGER DEFAULT 0,
    date_recovered                     INTEGER DEFAULT 0
);
CREATE TABLE attachment (
    ROWID                           INTEGER PRIMARY KEY AUTOINCREMENT,
    guid                            TEXT UNIQUE NOT NULL,
    created_date                    INTEGER DEFAULT 0,
    start_date                      INTEGER DEFAULT 0,
    filename                        TEXT,
    uti                             TEXT,
    mime_type                       TEXT,
    transfer_state                  INTEGER DEFAULT 0,
    is_outgoing                     INTEGER DEFAULT 0,
    user_info                       BLOB,
    transfer_name                   TEXT,
    total_bytes                     INTEGER DEFAULT 0,
    is_sticker                      INTEGER DEFAULT 0,
    sticker_user_info               BLOB,
    attribution_info                BLOB,
    hide_attachment                 INTEGER DEFAULT 0,
    ck_sync_state                   INTEGER DEFAULT 0,
    ck_server_change_token_blob     BLOB,
    ck_record_id                    TEXT,
    original_guid                   TEXT UNIQUE NOT NULL,
    is_commsafety_sensitive         INTEGER DEFAULT 0,
    emoji_image_content_identifier  TEXT DEFAULT NULL,
    emoji_image_short_description   TEXT DEFAULT NULL,
    preview_generation_state        INTEGER DEFAULT 0
);
CREATE TABLE chat_handle_join (
    chat_id    INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    handle_id  INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE,
    UNIQUE (chat_id, handle_id)
);
CREATE TABLE chat_message_join (
    chat_id       INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    message_id    INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
    message_date  INTEGER DEFAULT 0,
    PRIMARY KEY (chat_id, message_id)
);
CREATE TABLE message_attachment_join (
    message_id     INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
    attachment_id  INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE,
    UNIQUE (message_id, attachment_id)
);
CREATE TABLE chat_recoverable_message_join (
    chat_id        INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    message_id     INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
    delete_date    INTEGER,
    ck_sync_state  INTEGER DEFAULT 0,
    PRIMARY KEY (chat_id, message_id),
    CHECK (delete_date != 0)
);
)SQL";

// Seven tables in compact form: there is no chat_recoverable_message_join, chat_message_join lacks
// message_date, handle lacks person_centric_id, and message ends at ck_record_change_tag, so
// thread_originator_guid, date_edited, date_retracted, destination_caller_id and
// associated_message_emoji do not exist. The chat table ends with ck_record_system_property_blob,
// which the current schema lacks. Key and uniqueness constraints on the tables both scripts share
// are the same as in the current schema.
const char* const kLegacySchema = R"SQL(
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL,
  country TEXT, service TEXT NOT NULL, uncanonicalized_id TEXT, UNIQUE (id, service));
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL,
  style INTEGER, state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT,
  service_name TEXT, room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0,
  last_addressed_handle TEXT, display_name TEXT, group_id TEXT, is_filtered INTEGER,
  successful_query INTEGER, engram_id TEXT, server_change_token TEXT,
  ck_sync_state INTEGER DEFAULT 0, original_group_id TEXT,
  last_read_message_timestamp INTEGER DEFAULT 0, ck_record_system_property_blob BLOB);
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL,
  text TEXT, replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0,
  subject TEXT, country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0,
  type INTEGER DEFAULT 0, service TEXT, account TEXT, account_guid TEXT,
  error INTEGER DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER,
  is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0,
  is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0,
  is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0,
  is_system_message INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0,
  has_dd_results INTEGER DEFAULT 0, is_service_message INTEGER DEFAULT 0,
  is_forward INTEGER DEFAULT 0, was_downgraded INTEGER DEFAULT 0, is_archive INTEGER DEFAULT 0,
  cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT,
  was_data_detected INTEGER DEFAULT 0, was_deduplicated INTEGER DEFAULT 0,
  is_audio_message INTEGER DEFAULT 0, is_played INTEGER DEFAULT 0, date_played INTEGER,
  item_type INTEGER DEFAULT 0, other_handle INTEGER DEFAULT 0, group_title TEXT,
  group_action_type INTEGER DEFAULT 0, share_status INTEGER DEFAULT 0,
  share_direction INTEGER DEFAULT 0, is_expirable INTEGER DEFAULT 0,
  expire_state INTEGER DEFAULT 0, message_action_type INTEGER DEFAULT 0,
  message_source INTEGER DEFAULT 0, associated_message_guid TEXT,
  associated_message_type INTEGER DEFAULT 0, balloon_bundle_id TEXT, payload_data BLOB,
  expressive_send_style_id TEXT, associated_message_range_location INTEGER DEFAULT 0,
  associated_message_range_length INTEGER DEFAULT 0, time_expressive_send_played INTEGER,
  message_summary_info BLOB, ck_sync_state INTEGER DEFAULT 0, ck_record_id TEXT,
  ck_record_change_tag TEXT);
CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL,
  created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT,
  mime_type TEXT, transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0,
  user_info BLOB, transfer_name TEXT, total_bytes INTEGER DEFAULT 0,
  is_sticker INTEGER DEFAULT 0, sticker_user_info BLOB, attribution_info BLOB,
  hide_attachment INTEGER DEFAULT 0, ck_sync_state INTEGER DEFAULT 0,
  ck_server_change_token_blob BLOB, ck_record_id TEXT, original_guid TEXT UNIQUE NOT NULL);
CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE (chat_id, handle_id));
CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  PRIMARY KEY (chat_id, message_id));
CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE,
  UNIQUE (message_id, attachment_id));
)SQL";

// Only valid for the current schema: several indexes name columns the legacy message table lacks,
// such as thread_originator_guid, fallback_hash, schedule_type and is_pending_satellite_send.
// Partial indexes with WHERE clauses cover only matching rows, e.g.
// message_idx_associated_message2 leaves out messages whose associated_message_guid is NULL. Every
// statement is a plain CREATE INDEX, so running the script a second time fails on names that
// already exist.
const char* const kCurrentIndexes = R"SQL(
CREATE INDEX chat_idx_chat_identifier_service_name ON chat(chat_identifier, service_name);
CREATE INDEX chat_idx_chat_identifier ON chat(chat_identifier);
CREATE INDEX chat_idx_chat_room_name_service_name ON chat(room_name, service_name);
CREATE INDEX chat_idx_is_archived ON chat(is_archived);
CREATE INDEX chat_idx_group_id ON chat(group_id);
CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id);
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);
CREATE INDEX chat_message_join_idx_chat_id ON chat_message_join(chat_id);
CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, message_date, message_id);
CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join(message_id);
CREATE INDEX message_attachment_join_idx_attachment_id ON message_attachment_join(attachment_id);
CREATE INDEX attachment_idx_is_sticker ON attachment(is_sticker);
CREATE INDEX attachment_idx_purged_attachments_v2 ON attachment(hide_attachment, ck_sync_state, transfer_state)
    WHERE hide_attachment = 0 AND (ck_sync_state = 1 OR ck_sync_state = 4) AND transfer_state = 0;
CREATE INDEX message_idx_date ON message(date);
CREATE INDEX message_idx_thread_originator_guid ON message(thread_originator_guid);
CREATE INDEX message_idx_handle ON message(handle_id, date);
CREATE INDEX message_idx_handle_id ON message(handle_id);
CREATE INDEX message_idx_is_sent_is_from_me_error ON message(is_sent, is_from_me, error);
CREATE INDEX message_idx_associated_message2 ON message(associated_message_guid)
    WHERE associated_message_guid IS NOT NULL;
CREATE INDEX message_idx_undelivered_one_to_one_imessage
    ON message(cache_roomnames, service, is_sent, is_delivered, was_downgraded, item_type)
    WHERE cache_roomnames IS NULL AND service IN ('iMessage', 'RCS') AND is_sent = 1
      AND is_delivered = 0 AND was_downgraded = 0 AND item_type == 0 AND schedule_type == 0;
CREATE INDEX message_idx_cache_has_attachments ON message(cache_has_attachments);
CREATE INDEX message_idx_other_handle ON message(other_handle);
CREATE INDEX message_idx_was_downgraded ON message(was_downgraded);
CREATE INDEX message_idx_expire_state ON message(expire_state);
CREATE INDEX message_idx_is_read ON message(is_read, is_from_me, is_finished);
CREATE INDEX message_idx_isRead_isFromMe_itemType ON message(is_read, is_from_me, item_type);
CREATE INDEX message_idx_failed ON message(is_finished, is_from_me, error);
CREATE INDEX message_idx_fallback_hash ON message(fallback_hash) WHERE fallback_hash IS NOT NULL;
CREATE INDEX message_idx_is_pending_satellite_message ON message(is_pending_satellite_send) WHERE is_pending_satellite_send = 1;
CREATE INDEX message_idx_is_scheduled_message ON message(schedule_type) WHERE schedule_type = 2;
CREATE INDEX message_idx_schedule_state ON message(schedule_state);
)SQL";

}  // namespace quorvel::fixtures
