#!/usr/bin/env python3
"""Collection server for the tests and the demo.

Speaks the library's wire protocol on loopback: plain HTTP (requests encrypted
with AES-128-CFB8 under a per-message key, or marked "Content-Cleartext: true")
and, given a certificate, TLS (requests in the clear). Replies are scriptable
through a small JSON control API under /control/ on the same ports, and every
request is recorded with what could be decoded from it.

See README.md beside this file for the command line and the control API.
"""

import argparse
import base64
import copy
import gzip
import hashlib
import ipaddress
import json
import os
import select
import signal
import socket
import ssl
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms

try:  # newer releases moved CFB-8 among the legacy modes
    from cryptography.hazmat.decrepit.ciphers.modes import CFB8
except ImportError:
    from cryptography.hazmat.primitives.ciphers.modes import CFB8

DEFAULT_KEY = "000102030405060708090A0B0C0D0E0F"
DIGEST_LENGTH = 44          # Base64 of a SHA-256 digest
TRAILER_LENGTH = 20         # 4 random bytes, then the 16 IV bytes
FILE_SEPARATOR = "++0--===--0++"
MESSAGE_TYPES = ("newreg", "sync", "upload", "ping", "testconn", "msgcheck")
FAULTS = ("http500", "noserver", "baddigest", "nodigest", "emptybody",
          "verificationerror", "delay", "hang", "close", "truncate",
          "headersonly", "trickle", "undecryptable", "raw")
DEFAULT_HANG_SECONDS = 60.0
DEFAULT_TRICKLE_SECONDS = 60.0


# ---- protocol pieces (pure functions) ----------------------------------------

def sha256_b64(data):
    return base64.b64encode(hashlib.sha256(data).digest()).decode("ascii")


def message_key(host_key, random4):
    """The per-message key: first 16 bytes of SHA-256(host key || random bytes)."""
    return hashlib.sha256(host_key + random4).digest()[:16]


def cfb8(key, iv, data, encrypt):
    cipher = Cipher(algorithms.AES(key), CFB8(iv))
    op = cipher.encryptor() if encrypt else cipher.decryptor()
    return op.update(data) + op.finalize()


def continued_register(iv, ciphertext):
    """The CFB-8 shift register once `ciphertext` went through it."""
    return (iv + ciphertext)[-16:]


def split_digest(payload):
    """(content, digest text, digest ok) of a body that ends in its digest."""
    if len(payload) < DIGEST_LENGTH:
        return payload, None, False
    content, tail = payload[:-DIGEST_LENGTH], payload[-DIGEST_LENGTH:]
    try:
        digest = tail.decode("ascii")
    except UnicodeDecodeError:
        return content, None, False
    return content, digest, digest == sha256_b64(content)


def decrypt_request(body, keys):
    """Tries each host key; returns (key, random, iv, plain) of the first whose
    decryption carries a valid digest, else (None, random, iv, None)."""
    if len(body) < TRAILER_LENGTH:
        return None, b"", b"", None
    ciphertext = body[:-TRAILER_LENGTH]
    random4 = body[-TRAILER_LENGTH:-16]
    iv = body[-16:]
    for key in keys:
        plain = cfb8(message_key(key, random4), iv, ciphertext, encrypt=False)
        if split_digest(plain)[2]:
            return key, random4, iv, plain
    return None, random4, iv, None


def text_lines(data):
    text = data.decode("utf-8", errors="replace")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def first_fields(lines):
    fields = {}
    for line in lines:
        p = line.find(":")
        if p > 0 and line[:p] not in fields:
            fields[line[:p]] = line[p + 1:]
    return fields


def split_log_line(line):
    """Fields of a "$"-separated log line, escapes undone ("\\n" is a line feed)."""
    fields, cur, i = [], [], 0
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            nxt = line[i + 1]
            cur.append("\n" if nxt == "n" else nxt)
            i += 2
            continue
        if c == "$":
            fields.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    fields.append("".join(cur))
    return fields


def decode_upload(gz):
    """Files and events of an upload's gzip bytes; raises on a broken stream."""
    text = gzip.decompress(gz).decode("utf-8", errors="replace")
    files, current = [], []
    for line in text.split("\n"):
        if line.endswith("\r"):
            line = line[:-1]
        if line == FILE_SEPARATOR:
            files.append(current)
            current = []
        else:
            current.append(line)
    if current and current[-1] == "":
        current.pop()
    files.append(current)
    if files == [[]]:
        files = []
    events = []
    for lines in files:
        for line in lines:
            if not line:
                continue
            f = split_log_line(line)
            events.append({
                "timestamp": f[0],
                "session": f[1] if len(f) > 1 else "",
                "code": f[2] if len(f) > 2 else "",
                "fields": f[3:],
                "line": line,
            })
    return {"files": files, "events": events}


def reply_digest(lines):
    """Digest line of a reply: over its trimmed non-empty lines, each + LF."""
    kept = [l.strip(" \t\r\n") for l in lines]
    kept = [l for l in kept if l]
    # The lines joined by LF, then one LF: a reply with no line but its
    # digest signs a single LF.
    text = "\n".join(kept) + "\n"
    return sha256_b64(text.encode("utf-8"))


def config_lines(config):
    out = ["****CONFIG"]
    for k, v in config.items():
        k = k if k.endswith(":") else k + ":"
        out.append(k + str(v))
    return out


def hailnote_lines(reply):
    if reply.get("hailnote_lines") is not None:
        return ["****HAILNOTE"] + [str(l) for l in reply["hailnote_lines"]]
    hn = reply.get("hailnote")
    if not hn:
        return []
    out = ["****HAILNOTE"]
    for k, v in hn.items():
        k = k if k.endswith(":") else k + ":"
        out.append(k + str(v))
    return out


def reply_lines_for(mtype, reply, context):
    """Reply text lines (without the digest) of a message type.

    Key lines come first, the sections last, so that no key line is read as
    part of a section."""
    lines = []
    if mtype == "newreg":
        cid = reply.get("clientid", context.get("clientid"))
        if cid is not None:
            lines.append("CLIENTID:" + str(cid))
    elif mtype == "sync":
        instr = reply.get("instruction", "UPLOAD")
        if instr is not None:
            lines.append("INSTRUCTION:" + str(instr))
        url = reply.get("url", context.get("upload_url"))
        if url is not None:
            lines.append("URL:" + str(url))
    elif mtype in ("upload", "ping", "testconn"):
        status = reply.get("status", "OK")
        if status is not None:
            lines.append("STATUS:" + str(status))
    elif mtype == "msgcheck":
        count = reply.get("count", 0)
        if count is not None:
            lines.append("COUNT:" + str(count))
        if count not in (0, "0", None) or "msgtype" in reply or "message" in reply:
            if reply.get("msgtype", 0) is not None:
                lines.append("TYPE:" + str(reply.get("msgtype", 0)))
            if reply.get("message", "") is not None:
                lines.append("MESSAGE:" + str(reply.get("message", "")))
    else:
        status = reply.get("status", "UNKNOWNTYPE")
        if status is not None:
            lines.append("STATUS:" + str(status))
    lines.extend(str(l) for l in reply.get("extra_lines", []) or [])
    if reply.get("config"):
        lines.extend(config_lines(reply["config"]))
    elif reply.get("config") == {}:
        lines.append("****CONFIG")
    if mtype in ("newreg", "sync"):
        lines.extend(hailnote_lines(reply))
    return lines


def reply_text(lines, crlf=False, digest="normal"):
    """The reply body text: lines, then the digest line (unless left out)."""
    out = list(lines)
    if digest == "normal":
        out.append(reply_digest(lines))
    elif digest == "bad":
        out.append(reply_digest(lines + ["tampered"]))
    if crlf:
        # CR LF line ends with blank lines between: the library trims both.
        return "".join(l + "\r\n\r\n" for l in out), out
    return "".join(l + "\n" for l in out), out


# ---- server state --------------------------------------------------------------

class State:
    def __init__(self, keys, records_path):
        self.lock = threading.Lock()
        self.keys = keys
        self.records_path = records_path
        self.plain_port = None
        self.tls_port = None
        self.host = "127.0.0.1"
        self.stop_event = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.records = []
            self.scripts = {}        # type -> list of script dicts
            self.defaults = {}       # type -> reply overrides
            self.client_ids = []
            self.seq = 0

    def add_script(self, script):
        t = script.get("type", "*")
        if t not in MESSAGE_TYPES and t != "*":
            raise ValueError("unknown type %r" % t)
        fault = script.get("fault")
        if fault is not None and fault not in FAULTS:
            raise ValueError("unknown fault %r" % fault)
        reply = script.get("reply")
        if reply is not None and not isinstance(reply, dict):
            raise ValueError("reply must be an object")
        for key in ("config", "hailnote"):
            if (reply or {}).get(key) is not None and not isinstance(reply[key], dict):
                raise ValueError("reply.%s must be an object" % key)
        for key in ("hailnote_lines", "extra_lines", "headers"):
            if (reply or {}).get(key) is not None and not isinstance(reply[key], list):
                raise ValueError("reply.%s must be an array" % key)
        if script.get("tls") not in (None, True, False):
            raise ValueError("tls must be true, false or null")
        s = dict(script)
        s["count"] = int(s.get("count", 1))
        float(s.get("seconds", 0) or 0)
        with self.lock:
            self.scripts.setdefault(t, []).append(s)

    def take_script(self, mtype, tls):
        """The next script for a request of type mtype (its own queue first,
        then the "*" queue) that does not name the other transport; None when
        there is none."""
        with self.lock:
            for t in ([mtype] if mtype else []) + ["*"]:
                queue = self.scripts.get(t) or []
                queue[:] = [s for s in queue if s["count"] != 0]
                for i, s in enumerate(queue):
                    if s.get("tls") is not None and s["tls"] != tls:
                        continue
                    if s["count"] > 0:
                        s["count"] -= 1
                        if s["count"] == 0:
                            queue.pop(i)
                    return copy.deepcopy(s)
        return None

    def new_client_id(self):
        with self.lock:
            while True:
                cid = "ZC" + os.urandom(5).hex().upper()
                if cid not in self.client_ids:
                    self.client_ids.append(cid)
                    return cid

    def record(self, rec):
        with self.lock:
            self.seq += 1
            rec["seq"] = self.seq
            self.records.append(rec)
            if self.records_path:
                with open(self.records_path, "a", encoding="utf-8") as f:
                    f.write(json.dumps(rec) + "\n")

    def records_json(self):
        with self.lock:
            return json.dumps(self.records)


# ---- the request handler -------------------------------------------------------

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZOR"
    sys_version = ""

    def version_string(self):
        return "ZOR"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    # Everything goes out by hand so that the header block is exactly ours.
    @staticmethod
    def reply_head(status, headers, length):
        """The status line and header block of a reply with this body length."""
        reason = {200: "OK", 400: "Bad Request", 404: "Not Found",
                  500: "Internal Server Error"}.get(status, "Status")
        head = ["HTTP/1.1 %d %s" % (status, reason)]
        head.extend(headers)
        if not any(h.lower().startswith("content-length:") for h in headers):
            head.append("Content-Length: %d" % length)
        head.append("Connection: close")
        return ("\r\n".join(head) + "\r\n\r\n").encode("latin-1")

    def send_raw(self, status, headers, body, declared_length=None):
        data = self.reply_head(status, headers,
                               len(body) if declared_length is None else declared_length) + body
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    def send_trickle(self, status, headers, body, script):
        """The reply a few bytes at a time: the head or the body (`part`),
        `chunk` bytes every `interval` seconds; a `length` longer than the
        body is declared and made up with filler bytes. Ends when everything
        went out, the client is gone, or `seconds` have passed."""
        part = script.get("part", "body")
        interval = float(script.get("interval", 1.0))
        chunk = max(1, int(script.get("chunk", 1)))
        length = max(len(body), int(script.get("length", len(body))))
        seconds = float(script.get("seconds", 0) or 0) or DEFAULT_TRICKLE_SECONDS
        head = self.reply_head(status, headers, length)
        body = body + b"x" * (length - len(body))
        at_once, slow, after = (b"", head, body) if part == "headers" else (head, body, b"")
        deadline = time.monotonic() + seconds
        stop = self.server.state.stop_event
        try:
            self.wfile.write(at_once)
            self.wfile.flush()
            for i in range(0, len(slow), chunk):
                if stop.wait(interval) or time.monotonic() > deadline:
                    return
                self.wfile.write(slow[i:i + chunk])
                self.wfile.flush()
            self.wfile.write(after)
            self.wfile.flush()
        except OSError:
            pass

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def do_GET(self):
        if self.path.startswith("/control/"):
            return self.control(b"")
        self.send_raw(404, ["Server: ZOR", "Content-Type: text/plain"], b"not found\n")

    def do_POST(self):
        try:
            body = self.read_body()
        except (OSError, ValueError) as e:
            if not self.path.startswith("/control/"):
                rec = self.new_record(0)
                rec["error"] = "cannot read the request body: %s" % e
                self.server.state.record(rec)
            self.close_connection = True
            return
        if self.path.startswith("/control/"):
            return self.control(body)
        self.protocol_request(body)

    # -- control API --

    def send_json(self, status, obj):
        data = (obj if isinstance(obj, str) else json.dumps(obj)).encode("utf-8")
        self.send_raw(status, ["Content-Type: application/json"], data)

    def control(self, body):
        state = self.server.state
        path = self.path.split("?", 1)[0]
        try:
            arg = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError as e:
            return self.send_json(400, {"error": "bad JSON: %s" % e})
        try:
            if path == "/control/records":
                return self.send_json(200, state.records_json())
            if path == "/control/reset":
                state.reset()
                return self.send_json(200, {"ok": True})
            if path == "/control/script":
                for s in (arg if isinstance(arg, list) else [arg]):
                    state.add_script(s)
                return self.send_json(200, {"ok": True})
            if path == "/control/defaults":
                t = arg.get("type")
                if t not in MESSAGE_TYPES:
                    raise ValueError("unknown type %r" % t)
                with state.lock:
                    state.defaults.setdefault(t, {}).update(arg.get("reply") or {})
                return self.send_json(200, {"ok": True})
            if path == "/control/info":
                return self.send_json(200, {"http": state.plain_port, "https": state.tls_port,
                                            "pid": os.getpid()})
            if path == "/control/shutdown":
                self.send_json(200, {"ok": True})
                state.stop_event.set()
                return None
        except (ValueError, TypeError, AttributeError) as e:
            return self.send_json(400, {"error": str(e)})
        return self.send_json(404, {"error": "unknown control path"})

    # -- protocol --

    def new_record(self, body_length):
        tls = self.server.tls
        cleartext = (self.headers.get("Content-Cleartext") or "").strip().lower() == "true"
        return {"time": time.time(), "path": self.path, "tls": tls,
                "content_type": self.headers.get("Content-Type") or "",
                "headers": {k: v for k, v in self.headers.items()},
                "cleartext": cleartext, "encrypted": not tls and not cleartext,
                "body_length": body_length, "key": None, "random": "", "iv": "",
                "digest_ok": False, "type": None, "lines": [], "fields": {},
                "fault": None, "reply_status": None, "reply_lines": []}

    def protocol_request(self, body):
        state = self.server.state
        tls = self.server.tls
        rec = self.new_record(len(body))
        encrypted = rec["encrypted"]

        cipher_key = cipher_iv = None
        if encrypted:
            key, random4, iv, plain = decrypt_request(body, state.keys)
            rec["random"], rec["iv"] = random4.hex().upper(), iv.hex().upper()
            if key is not None:
                rec["key"] = key.hex().upper()
                cipher_key = message_key(key, random4)
                cipher_iv = continued_register(iv, body[:-TRAILER_LENGTH])
            elif state.keys and len(body) >= TRAILER_LENGTH:
                # No key gives a valid digest: read it with the first key so
                # that a text request can still be told its verification failed.
                plain = cfb8(message_key(state.keys[0], random4), iv,
                             body[:-TRAILER_LENGTH], encrypt=False)
                if plain.startswith(b"****REQUESTINFO"):
                    rec["key"] = state.keys[0].hex().upper()
                    cipher_key = message_key(state.keys[0], random4)
                    cipher_iv = continued_register(iv, body[:-TRAILER_LENGTH])
                else:
                    plain = None
        else:
            plain = body

        if plain is None:
            rec["error"] = "cannot decrypt the request with any known key"
            return self.finish_protocol(rec, None, None, None, 400,
                                        ["Server: ZOR", "Content-Type: text/plain"],
                                        b"undecryptable request\n")

        content, _digest, digest_ok = split_digest(plain)
        rec["digest_ok"] = digest_ok
        mtype = None
        if content.startswith(b"\x1f\x8b"):
            mtype = "upload"
            try:
                rec["upload"] = decode_upload(content)
            except (OSError, EOFError, zlib.error) as e:
                rec["upload"] = {"files": [], "events": []}
                rec["error"] = "upload does not decompress: %s" % e
        else:
            lines = text_lines(content)
            rec["lines"] = lines
            rec["fields"] = first_fields(lines)
            if lines[:1] == ["****REQUESTINFO"]:
                mtype = rec["fields"].get("TYPE")
            else:
                rec["error"] = "no REQUESTINFO section"
        rec["type"] = mtype
        if not digest_ok and "error" not in rec:
            rec["error"] = "request digest does not match"

        if mtype == "msgcheck":
            rec["msgtype"] = rec["fields"].get("MSGTYPE")
        script = state.take_script(mtype, tls)
        reply = {}
        with state.lock:
            reply.update(copy.deepcopy(state.defaults.get(mtype, {})))
        if script:
            reply.update(script.get("reply") or {})
            rec["fault"] = script.get("fault")
            rec["script"] = script
        context = {}
        if mtype == "newreg" and "clientid" not in reply:
            context["clientid"] = state.new_client_id()
        if mtype == "sync":
            if tls:
                context["upload_url"] = "localhost:%d/upload" % state.tls_port
            else:
                context["upload_url"] = "%s:%d/upload" % (state.host, state.plain_port)
        if not digest_ok and not (script and script.get("fault") == "raw"):
            lines = ["STATUS:VERIFICATIONERROR"]
        else:
            lines = reply_lines_for(mtype, reply, context)
        return self.finish_protocol(rec, script, cipher_key, cipher_iv, 200, None, None,
                                    lines=lines, crlf=bool(reply.get("crlf")))

    def finish_protocol(self, rec, script, key, iv, status, headers, body,
                        lines=None, crlf=False):
        """Applies the script's fault, sends the reply and records the request."""
        state = self.server.state
        fault = script.get("fault") if script else None
        seconds = float(script.get("seconds", 0) or 0) if script else 0.0

        def encrypt(data):
            return cfb8(key, iv, data, encrypt=True) if key is not None else data

        if body is None:
            digest = "normal"
            if fault == "baddigest":
                digest = "bad"
            elif fault == "nodigest":
                digest = "none"
            if fault == "verificationerror":
                lines = ["STATUS:VERIFICATIONERROR"] + [
                    l for l in lines if not l.startswith("STATUS:")]
            text, sent_lines = reply_text(lines, crlf=crlf, digest=digest)
            rec["reply_lines"] = sent_lines
            body = encrypt(text.encode("utf-8"))
            headers = ["Server: ZOR", "Content-Type: text/plain"]
        if fault == "http500":
            status = 500
        elif fault == "noserver":
            headers = [h for h in headers if not h.startswith("Server:")]
        elif fault == "emptybody":
            body = b""
            rec["reply_lines"] = []
        elif fault == "undecryptable":
            body = os.urandom(max(len(body), 48))
            rec["reply_lines"] = []
        elif fault == "delay":
            time.sleep(seconds)
        elif fault == "raw":
            r = (script.get("reply") or {})
            status = int(r.get("status", 200))
            headers = [str(h) for h in r.get("headers", [])]
            body = base64.b64decode(r.get("body_b64", ""))
            rec["reply_lines"] = []
        rec["reply_status"] = status

        if fault == "hang":
            rec["reply_status"] = None
            state.record(rec)
            self.hang(seconds if seconds > 0 else DEFAULT_HANG_SECONDS)
            self.close_connection = True
            return
        if fault == "close":
            rec["reply_status"] = None
            state.record(rec)
            self.drop_connection()
            return
        state.record(rec)
        if fault == "truncate":
            self.send_raw(status, headers, body[: len(body) // 2],
                          declared_length=len(body) + 100)
            self.drop_connection()
            return
        if fault == "headersonly":
            self.send_raw(status, headers, b"", declared_length=len(body))
            self.drop_connection()
            return
        if fault == "trickle":
            self.send_trickle(status, headers, body, script)
            self.drop_connection()
            return
        self.send_raw(status, headers, body)

    def hang(self, seconds):
        """Waits until the client drops the connection or the time is up."""
        deadline = time.monotonic() + seconds
        sock = self.connection
        while not self.server.state.stop_event.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return
            try:
                r, _, _ = select.select([sock], [], [], min(left, 0.2))
                if r:
                    data = sock.recv(4096, socket.MSG_PEEK) if not self.server.tls \
                        else sock.recv(4096)
                    if not data:
                        return
                    if not self.server.tls:
                        sock.recv(len(data))
            except (OSError, ValueError, ssl.SSLError):
                return

    def drop_connection(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            pass
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


# ---- servers ------------------------------------------------------------------

class PlainServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    # Tests fire bursts of parallel requests; socketserver's default backlog
    # of 5 would drop connections under load.
    request_queue_size = 128
    tls = False

    def __init__(self, addr, state, verbose):
        self.state = state
        self.verbose = verbose
        if ":" in addr[0]:
            self.address_family = socket.AF_INET6
        super().__init__(addr, Handler)


class TlsServer(PlainServer):
    """The TLS handshake runs on the request's own thread, so that a client
    that never completes it holds up nobody else."""
    tls = True

    # TLS_HANDSHAKE: the first byte of every TLS connection (a handshake record).
    TLS_HANDSHAKE = 0x16

    def __init__(self, addr, state, verbose, context, plain_twin=None):
        self.context = context
        # With a plain twin, a connection that does not open with a TLS
        # handshake is served by it as plain HTTP (both passes of protocol 2
        # answered under one address).
        self.plain_twin = plain_twin
        super().__init__(addr, state, verbose)

    def finish_request(self, request, client_address):
        request.settimeout(30)
        if self.plain_twin is not None:
            try:
                first = request.recv(1, socket.MSG_PEEK)
            except OSError:
                return
            if not first:
                return
            if first[0] != self.TLS_HANDSHAKE:
                request.settimeout(None)
                self.plain_twin.finish_request(request, client_address)
                return
        try:
            tls_sock = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        try:
            tls_sock.settimeout(None)
            self.RequestHandlerClass(tls_sock, client_address, self)
        finally:
            try:
                tls_sock.close()
            except OSError:
                pass


def write_ready_file(path, info):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(info, f)
    os.replace(tmp, path)


def detach_from_caller(log_path):
    """Lets go of the caller's pipes (stdin, stdout, stderr and any inherited
    pipe), so that a test runner waiting for them is not held up by us."""
    devnull = os.open(os.devnull, os.O_RDWR)
    os.dup2(devnull, 0)
    out = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644) \
        if log_path and log_path != os.devnull else devnull
    os.dup2(out, 1)
    os.dup2(out, 2)
    try:
        for name in os.listdir("/proc/self/fd"):
            fd = int(name)
            if fd > 2 and fd not in (devnull, out):
                try:
                    target = os.readlink("/proc/self/fd/%d" % fd)
                except OSError:
                    continue
                if target.startswith("pipe:") or target.startswith("socket:"):
                    os.close(fd)
    except OSError:
        pass


def loopback_host(text):
    """--host: only loopback addresses are served (tests never leave the
    machine); names are not looked up."""
    if text == "localhost":
        return text
    try:
        if ipaddress.ip_address(text).is_loopback:
            return text
    except ValueError:
        pass
    raise argparse.ArgumentTypeError("%r is not a loopback address" % text)


def parse_key(text):
    key = bytes.fromhex(text)
    if len(key) != 16:
        raise argparse.ArgumentTypeError("a key is 32 hex digits")
    return key


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ready-file", required=True)
    ap.add_argument("--key", action="append", type=parse_key, default=[])
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--records")
    ap.add_argument("--max-lifetime", type=float, default=1800.0)
    ap.add_argument("--host", default="127.0.0.1", type=loopback_host)
    ap.add_argument("--log", help="send our output there (detaches from the caller's pipes)")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--plain-on-tls-port", action="store_true",
                    help="serve plain HTTP on the TLS port too")
    args = ap.parse_args(argv)

    if args.log:
        detach_from_caller(args.log)
    keys = args.key or [bytes.fromhex(DEFAULT_KEY)]
    state = State(keys, args.records)
    state.host = args.host

    servers = [PlainServer((args.host, 0), state, args.verbose)]
    state.plain_port = servers[0].server_address[1]
    if args.tls_cert and args.tls_key:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        twin = servers[0] if args.plain_on_tls_port else None
        servers.append(TlsServer((args.host, 0), state, args.verbose, ctx, twin))
        state.tls_port = servers[1].server_address[1]

    for s in servers:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1},
                         daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: state.stop_event.set())
    signal.signal(signal.SIGINT, lambda *_: state.stop_event.set())
    write_ready_file(args.ready_file, {"http": state.plain_port, "https": state.tls_port,
                                       "pid": os.getpid()})
    state.stop_event.wait(args.max_lifetime)
    for s in servers:
        s.shutdown()
        s.server_close()
    try:
        os.remove(args.ready_file)
    except OSError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
