#!/usr/bin/env python3
"""Prints the requests a collection server recorded (its --records file, one
JSON object a line): one line per request, and the decoded log lines of every
upload. Exits 1 when no upload reached the server."""
import json
import sys


def main(path):
    uploads = 0
    with open(path, encoding="utf-8") as records:
        for line in records:
            line = line.strip()
            if not line:
                continue
            record = json.loads(line)
            kind = record.get("type") or "?"
            fields = record.get("fields") or {}
            print("%-8s %-6s app=%s client=%s reply=%s %s" % (
                kind, "tls" if record.get("tls") else "plain",
                fields.get("APPNAME", "-"), fields.get("CLIENTID", "-"),
                record.get("reply_status"),
                " | ".join(l for l in record.get("reply_lines", [])[:-1]
                           if l.startswith(("INSTRUCTION:", "STATUS:")))))
            upload = record.get("upload")
            if upload:
                uploads += 1
                for number, lines in enumerate(upload.get("files", []), 1):
                    print("    file %d:" % number)
                    for event in lines:
                        if event:
                            print("      " + event)
    if uploads == 0:
        print("no log upload reached the server")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
