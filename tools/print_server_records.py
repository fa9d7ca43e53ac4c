#!/usr/bin/env python3
"""A readable account of what a collection server received (its --records
file, one JSON object a line): the requests in order with their replies, the
events decoded from the uploads per application and kind, and the settings
the server sent beside what each configuration directory saved.

    print_server_records.py RECORDS [APP=CONFIGDIR ...]

Exits 1 when no upload reached the server."""
import json
import os
import sys

EVENT_KINDS = {
    "0001": "application start", "0002": "application stop",
    "0012": "session start", "0013": "session stop",
    "0021": "event", "0022": "numeric event", "0023": "text event",
    "0024": "event with values", "0031": "exception", "0041": "clock jump",
    "0051": "new log file",
}


def reply_summary(record):
    """The reply's key lines that matter to a reader, and its sections."""
    lines = record.get("reply_lines") or []
    lines = lines[:-1]  # the digest
    parts = []
    section = None
    counts = {}
    for line in lines:
        if line.startswith("****"):
            section = line[4:]
            counts[section] = 0
        elif section is not None:
            counts[section] += 1
        elif line.split(":", 1)[0] in ("CLIENTID", "STATUS", "INSTRUCTION", "COUNT", "TYPE",
                                       "MESSAGE"):
            parts.append(line)
    for name, count in counts.items():
        parts.append("%s (%d line%s)" % (name, count, "" if count == 1 else "s"))
    return ", ".join(parts)


def sent_settings(record):
    out = {}
    section = None
    for line in (record.get("reply_lines") or [])[:-1]:
        if line.startswith("****"):
            section = line[4:]
        elif section == "CONFIG" and ":" in line:
            key, value = line.split(":", 1)
            out[key] = value
    return out


def saved_settings(config_dir):
    names = sorted(n for n in os.listdir(config_dir)
                   if n.startswith("zorconfigV5_") and n.endswith(".cfg"))
    if not names:
        return {}
    saved = {}
    with open(os.path.join(config_dir, names[-1]), encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if ":" in line:
                key, value = line.split(":", 1)
                saved[key] = value
    return saved


def main(path, dirs):
    records = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                records.append(json.loads(line))

    print("=== requests the collection server received, in order")
    sent = {}
    events = {}
    uploads = 0
    for number, record in enumerate(records, 1):
        fields = record.get("fields") or {}
        kind = record.get("type") or "?"
        app = fields.get("APPNAME", "")
        upload = record.get("upload")
        extra = ""
        if upload:
            uploads += 1
            lines = [e for e in upload.get("events", [])]
            for event in lines:
                if event.get("code") == "0051" and event.get("fields"):
                    app = event["fields"][-1]
            for event in lines:
                kinds = events.setdefault(app or "?", {})
                name = EVENT_KINDS.get(event.get("code"), "kind " + str(event.get("code")))
                kinds[name] = kinds.get(name, 0) + 1
            extra = "  [%d file%s, %d log lines]" % (
                len(upload.get("files", [])), "" if len(upload.get("files", [])) == 1 else "s",
                len(lines))
        for key, value in sent_settings(record).items():
            sent.setdefault(app or "?", {})[key] = value
        print("%3d  %-8s %-13s %-5s %s  %s%s" % (
            number, kind, app or "-", "tls" if record.get("tls") else "plain",
            record.get("reply_status"), reply_summary(record), extra))

    print("=== events decoded from the uploads, per application and kind")
    if not events:
        print("  none")
    for app, kinds in events.items():
        print("  %s: %s" % (app, ", ".join("%s %d" % (k, n) for k, n in kinds.items())))

    print("=== settings the server sent, and what the configuration file saved")
    for app_dir in dirs:
        app, _, config_dir = app_dir.partition("=")
        saved = saved_settings(config_dir) if os.path.isdir(config_dir) else {}
        mine = sent.get(app, {})
        if not mine:
            print("  %s: none sent" % app)
            continue
        shown = ", ".join("%s %s (saved %s)" % (k, v, saved.get(k, "-")) for k, v in mine.items())
        print("  %s: %s" % (app, shown))
        if saved.get("CLIENTID"):
            print("  %s: registered as %s" % (app, saved["CLIENTID"]))

    if uploads == 0:
        print("no log upload reached the server")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
