#!/usr/bin/python3
"""Reads .rsmf files as a review platform would and checks them.

    check-rsmf.py [--schema SCHEMA.json] FILE.rsmf...

Each file is parsed as an RFC 5322 message with Python's email package: its
first line must be "X-RSMF-Version: 2.0.0", the X-RSMF headers must be there,
and it must hold exactly one attachment, rsmf.zip in base64, whose zip holds
rsmf_manifest.json and one non-empty entry per attachment the events name.
The manifest is validated against SCHEMA (JSON Schema draft 7) when given;
every reference to a participant, conversation or parent event must resolve,
and the headers' counts, dates and participants must agree with it. Prints
one JSON document describing every file (headers, manifest, zip entries with
their sizes and SHA-256) and exits 0; on the first fault it prints the fault
on standard error and exits 1.
"""

import argparse
import base64
import datetime
import email
import email.policy
import hashlib
import io
import json
import re
import sys
import zipfile

MANIFEST = "rsmf_manifest.json"
# RFC 3339 date-times with an offset (the schema's "date-time" format, which
# the validator does not check without an extra package).
DATE_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$")
REQUIRED_HEADERS = ["X-RSMF-Generator", "X-RSMF-EventCount", "X-RSMF-AttachmentCount",
                    "X-RSMF-Participants", "X-RSMF-Application", "X-RSMF-EventCollectionID"]


class Fault(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Fault(message)


def utc(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).astimezone(datetime.timezone.utc)


def check_lines(raw, boundary):
    lines = raw.split(b"\r\n")
    expect(lines[-1] == b"", "the file does not end with CR LF")
    expect(b"\n" not in raw.replace(b"\r\n", b""), "a line ends without CR")
    in_base64 = False
    for line in lines:
        expect(len(line) <= 998, "a line is longer than 998 characters")
        if line == b"Content-Disposition: attachment; filename=\"rsmf.zip\"":
            in_base64 = True
            continue
        if in_base64 and line.startswith(b"--"):
            in_base64 = False
        if in_base64 and line:
            expect(len(line) <= 76, "a base64 line is longer than 76 characters")
            expect(boundary.encode() not in line, "the boundary occurs in a base64 line")


def check_references(manifest):
    participants = {p["id"] for p in manifest["participants"]}
    expect(len(participants) == len(manifest["participants"]), "two participants share an id")
    conversations = {c["id"] for c in manifest["conversations"]}
    for conversation in manifest["conversations"]:
        for p in conversation["participants"]:
            expect(p in participants, f"conversation participant {p} is unknown")
        if "custodian" in conversation:
            expect(conversation["custodian"] in conversation["participants"], "the custodian is not a member")
    events = {e["id"] for e in manifest["events"] if "id" in e}
    for event in manifest["events"]:
        named = [event.get("participant")]
        named += [p for r in event.get("reactions", []) for p in r.get("participants", [])]
        named += [e["participant"] for e in event.get("edits", [])]
        named += [r["participant"] for r in event.get("read_receipts", [])]
        for p in named:
            expect(p is None or p in participants, f"event participant {p} is unknown")
        expect(event.get("conversation") in conversations, "an event names an unknown conversation")
        if "parent" in event:
            expect(event["parent"] in events, f"parent {event['parent']} is not in the file")
        stamps = [event.get("timestamp")] + [x.get("timestamp") for x in event.get("edits", [])]
        stamps += [x.get("timestamp") for x in event.get("read_receipts", [])]
        for stamp in stamps:
            expect(stamp is None or DATE_TIME.match(stamp), f"timestamp {stamp!r} is no RFC 3339 date-time")
        for reaction in event.get("reactions", []):
            expect(reaction.get("count") == len(reaction.get("participants", [])),
                   "a reaction's count is not its participants'")


def check_file(path, validator):
    with open(path, "rb") as f:
        raw = f.read()
    expect(raw.startswith(b"X-RSMF-Version: 2.0.0\r\n"), "the first line is not X-RSMF-Version: 2.0.0")
    message = email.message_from_bytes(raw, policy=email.policy.default)
    for name in REQUIRED_HEADERS:
        expect(message[name] is not None, f"header {name} is missing")
    expect(message["X-RSMF-Application"] == "Messages", "X-RSMF-Application is not Messages")
    expect(message.get_content_type() == "multipart/mixed", "the message is not multipart/mixed")
    check_lines(raw, message.get_boundary())
    attachments = list(message.iter_attachments())
    expect(len(attachments) == 1, f"{len(attachments)} attachments instead of one")
    attachment = attachments[0]
    expect(attachment.get_filename() == "rsmf.zip", "the attachment is not rsmf.zip")
    expect(attachment["Content-Transfer-Encoding"] == "base64", "the attachment is not base64")
    body = message.get_body(preferencelist=("plain",))
    expect(body is not None and body.get_content().strip(), "there is no plain-text note")
    payload = base64.b64decode(attachment.get_payload(), validate=False)
    expect(payload == attachment.get_content(), "the attachment does not decode alike twice")

    archive = zipfile.ZipFile(io.BytesIO(payload))
    expect(archive.testzip() is None, "an entry fails its CRC")
    entries = {}
    for info in archive.infolist():
        expect("/" not in info.filename, f"entry {info.filename} is not at the root")
        expect(info.file_size > 0, f"entry {info.filename} is empty")
        data = archive.read(info)
        entries[info.filename] = {"size": info.file_size, "sha256": hashlib.sha256(data).hexdigest(),
                                  "stored": info.compress_type == zipfile.ZIP_STORED}
    expect(MANIFEST in entries, "the zip holds no rsmf_manifest.json")
    manifest = json.loads(archive.read(MANIFEST).decode("utf-8"))
    if validator is not None:
        errors = sorted(validator.iter_errors(manifest), key=lambda e: list(e.path))
        expect(not errors, "; ".join(f"{list(e.path)}: {e.message}" for e in errors[:5]))
    check_references(manifest)

    events = manifest["events"]
    files = set(entries) - {MANIFEST}
    expect(int(message["X-RSMF-EventCount"]) == len(events), "X-RSMF-EventCount disagrees")
    expect(int(message["X-RSMF-AttachmentCount"]) == len(files), "X-RSMF-AttachmentCount disagrees")
    named = {}
    for event in events:
        for a in event.get("attachments", []):
            named[a["id"]] = a.get("size")
    expect(set(named) == files, f"the events name {sorted(named)} but the zip holds {sorted(files)}")
    for name, size in named.items():
        expect(size == entries[name]["size"], f"{name}: size {size} but {entries[name]['size']} in the zip")
    expect(manifest.get("eventcollectionid") == message["X-RSMF-EventCollectionID"], "the collection ids differ")
    displays = ", ".join(p.get("display", "") for p in manifest["participants"])
    expect(str(message["X-RSMF-Participants"]) == displays,
           f"X-RSMF-Participants is {message['X-RSMF-Participants']!r}, not {displays!r}")
    if events:
        stamps = [utc(e["timestamp"]) for e in events]
        expect(utc(message["X-RSMF-BeginDate"]) == stamps[0], "X-RSMF-BeginDate is not the first event's")
        expect(utc(message["X-RSMF-EndDate"]) == stamps[-1], "X-RSMF-EndDate is not the last event's")

    headers = {name: str(message[name]) for name in message.keys() if name.startswith("X-RSMF-")}
    return {"path": path, "headers": headers, "note": body.get_content(), "manifest": manifest, "entries": entries}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    validator = None
    if arguments.schema:
        import jsonschema
        with open(arguments.schema, encoding="utf-8") as f:
            schema = json.load(f)
        validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)
    results = []
    for path in arguments.files:
        try:
            results.append(check_file(path, validator))
        except (Fault, ValueError, KeyError, zipfile.BadZipFile) as fault:
            print(f"{path}: {fault}", file=sys.stderr)
            return 1
    json.dump({"files": results}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
