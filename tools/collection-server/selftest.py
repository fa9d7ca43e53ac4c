#!/usr/bin/env python3
"""Self-test of the collection server: speaks the wire protocol to it from
requests built here (encrypted over plain HTTP, in the clear over TLS),
exercises every scripted fault once and decodes a gzip upload.

    selftest.py            (TLS files from $ZOR_TEST_TLS_DIR, else made afresh)
"""

import base64
import gzip
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import zor_collection_server as zcs  # noqa: E402

KEY1 = bytes.fromhex(zcs.DEFAULT_KEY)
KEY2 = bytes.fromhex("F0E1D2C3B4A5968778695A4B3C2D1E0F")
UNKNOWN_KEY = bytes.fromhex("11111111111111111111111111111111")


def request_text(mtype, extra=""):
    with_client = mtype in ("sync", "ping", "msgcheck")
    text = "****REQUESTINFO\nTYPE:%s\nPRODUCTID:1234567890\n" % mtype
    if with_client:
        text += "CLIENTID:ZC0123456789\nCONFIGVERSION:7\n"
    text += "TIMESTAMP:1700000000\nSDKVERSION:5.0.0\nAPPNAME:SelfTest\n" + extra
    return text.encode("utf-8")


class Reply:
    def __init__(self, raw):
        self.raw = raw
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n") if head else []
        self.status = int(lines[0].split()[1]) if lines and lines[0].startswith("HTTP/") else 0
        self.header_lines = lines[1:]

    def header_count(self, exact):
        return sum(1 for h in self.header_lines if h == exact)

    def header(self, name):
        for h in self.header_lines:
            if h.lower().startswith(name.lower() + ":"):
                return h.split(":", 1)[1].strip()
        return None


class Session:
    """One request as the library sends it, and the reading of its reply."""

    def __init__(self, test, port, tls, key=KEY1, cleartext=False):
        self.test, self.port, self.tls = test, port, tls
        self.key, self.cleartext = key, cleartext
        self.stream_key = self.stream_iv = None

    def body_for(self, payload):
        plain = payload + zcs.sha256_b64(payload).encode("ascii")
        if self.tls or self.cleartext:
            return plain
        random4, iv = os.urandom(4), os.urandom(16)
        self.stream_key = zcs.message_key(self.key, random4)
        ciphertext = zcs.cfb8(self.stream_key, iv, plain, encrypt=True)
        self.stream_iv = zcs.continued_register(iv, ciphertext)
        return ciphertext + random4 + iv

    def send(self, path, payload, content_type=None, timeout=5.0, raw_body=None):
        body = raw_body if raw_body is not None else self.body_for(payload)
        if content_type is None:
            content_type = "text/plain" if self.tls else "application/octet-stream"
        head = ["POST %s HTTP/1.1" % path, "Host: localhost:%d" % self.port,
                "Content-Type: " + content_type, "Content-Length: %d" % len(body)]
        if self.cleartext:
            head.append("Content-Cleartext: true")
        return exchange(self.port, self.tls,
                        ("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body, timeout)

    def lines(self, reply):
        """The reply's trimmed lines after decryption; checks its digest."""
        body = reply.body
        if self.stream_key is not None:
            body = zcs.cfb8(self.stream_key, self.stream_iv, body, encrypt=False)
        lines = [l.strip(" \t\r\n") for l in body.decode("utf-8").split("\n")]
        lines = [l for l in lines if l]
        self.test.assertTrue(lines, "empty reply")
        self.test.assertEqual(zcs.reply_digest(lines[:-1]), lines[-1], "reply digest")
        return lines[:-1]


def tls_context():
    ctx = ssl.create_default_context(cafile=os.path.join(TLS_DIR, "ca.pem"))
    return ctx


def exchange(port, tls, data, timeout):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        if tls:
            sock = tls_context().wrap_socket(sock, server_hostname="localhost")
        sock.sendall(data)
        chunks = []
        while True:
            try:
                chunk = sock.recv(65536)
            except (ConnectionResetError, ssl.SSLError):
                break
            if not chunk:
                break
            chunks.append(chunk)
        return Reply(b"".join(chunks))
    finally:
        sock.close()


def control(port, path, obj=None):
    data = json.dumps(obj).encode("utf-8") if obj is not None else b""
    head = "POST %s HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % (path, len(data))
    reply = exchange(port, False, head.encode("latin-1") + data, 5.0)
    if reply.status != 200:
        raise RuntimeError("control %s: %d %r" % (path, reply.status, reply.body))
    return json.loads(reply.body.decode("utf-8")) if reply.body else None


def start_server(workdir, name, extra_args):
    ready = os.path.join(workdir, name + ".ready")
    args = [sys.executable, os.path.join(HERE, "zor_collection_server.py"),
            "--ready-file", ready] + extra_args
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists(ready):
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            raise RuntimeError("server %s did not get ready" % name)
        time.sleep(0.02)
    with open(ready, encoding="utf-8") as f:
        return proc, json.load(f), ready


TLS_DIR = None
WORK = None
PROC = None
INFO = None
RECORDS_FILE = None


def setUpModule():
    global TLS_DIR, WORK, PROC, INFO, RECORDS_FILE
    WORK = tempfile.mkdtemp(prefix="zor-selftest-")
    TLS_DIR = os.environ.get("ZOR_TEST_TLS_DIR") or ""
    if not os.path.exists(os.path.join(TLS_DIR, "server.key")):
        TLS_DIR = os.path.join(WORK, "ca")
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_test_ca.py"), TLS_DIR])
    RECORDS_FILE = os.path.join(WORK, "records.jsonl")
    PROC, INFO, _ = start_server(WORK, "main", [
        "--key", KEY1.hex(), "--key", KEY2.hex(), "--records", RECORDS_FILE,
        "--tls-cert", os.path.join(TLS_DIR, "server.pem"),
        "--tls-key", os.path.join(TLS_DIR, "server.key"), "--max-lifetime", "120"])


def tearDownModule():
    try:
        control(INFO["http"], "/control/shutdown")
        PROC.wait(5)
    except (OSError, RuntimeError, subprocess.TimeoutExpired):
        PROC.kill()
    shutil.rmtree(WORK, ignore_errors=True)


class ServerTest(unittest.TestCase):
    def setUp(self):
        control(INFO["http"], "/control/reset")

    def plain(self, **kw):
        return Session(self, INFO["http"], False, **kw)

    def tls(self, **kw):
        return Session(self, INFO["https"], True, **kw)

    def records(self):
        return control(INFO["http"], "/control/records")

    def script(self, **script):
        control(INFO["http"], "/control/script", script)


class MessageTypes(ServerTest):
    EXPECTED = {
        "newreg": lambda l: len(l) == 1 and l[0].startswith("CLIENTID:ZC") and len(l[0]) == 21,
        "sync": None,  # checked with the port below
        "upload": lambda l: l == ["STATUS:OK"],
        "ping": lambda l: l == ["STATUS:OK"],
        "testconn": lambda l: l == ["STATUS:OK"],
        "msgcheck": lambda l: l == ["COUNT:0"],
    }

    def test_every_type_encrypted_and_over_tls(self):
        for use_tls in (False, True):
            for mtype, check in self.EXPECTED.items():
                with self.subTest(type=mtype, tls=use_tls):
                    s = self.tls() if use_tls else self.plain()
                    r = s.send("/req1", request_text(mtype))
                    self.assertEqual(200, r.status)
                    self.assertEqual(1, r.header_count("Server: ZOR"), r.header_lines)
                    self.assertEqual(1, sum(1 for h in r.header_lines
                                            if h.lower().startswith("server:")))
                    lines = s.lines(r)
                    if mtype == "sync":
                        url = ("localhost:%d/upload" % INFO["https"] if use_tls
                               else "127.0.0.1:%d/upload" % INFO["http"])
                        self.assertEqual(["INSTRUCTION:UPLOAD", "URL:" + url], lines)
                    else:
                        self.assertTrue(check(lines), lines)
        recs = self.records()
        self.assertEqual(12, len(recs))
        for rec in recs:
            self.assertTrue(rec["digest_ok"])
            self.assertEqual(not rec["tls"], rec["encrypted"])
        self.assertEqual(KEY1.hex().upper(), recs[0]["key"])
        self.assertIsNone(recs[6]["key"])
        self.assertEqual("1234567890", recs[0]["fields"]["PRODUCTID"])

    def test_fresh_client_ids(self):
        ids = set()
        for _ in range(3):
            s = self.plain()
            ids.add(s.lines(s.send("/req1", request_text("newreg")))[0])
        self.assertEqual(3, len(ids))

    def test_second_key_cleartext_and_unknown_key(self):
        s = self.plain(key=KEY2)
        self.assertEqual(["STATUS:OK"], s.lines(s.send("/req1", request_text("ping"))))
        c = self.plain(cleartext=True)
        self.assertEqual(["COUNT:0"], c.lines(c.send("/req1", request_text("msgcheck"),
                                                     content_type="text/plain")))
        u = self.plain(key=UNKNOWN_KEY)
        r = u.send("/req1", request_text("ping"))
        self.assertEqual(400, r.status)
        recs = self.records()
        self.assertEqual(KEY2.hex().upper(), recs[0]["key"])
        self.assertTrue(recs[1]["cleartext"] and not recs[1]["encrypted"])
        self.assertIsNone(recs[2]["type"])
        self.assertIn("error", recs[2])
        with open(RECORDS_FILE, encoding="utf-8") as f:
            tail = [json.loads(l) for l in f.read().splitlines()[-3:]]
        self.assertEqual([r["seq"] for r in recs], [r["seq"] for r in tail])

    def test_an_unreadable_body_is_recorded(self):
        data = b"POST /req1 HTTP/1.1\r\nHost: x\r\nContent-Length: lots\r\n\r\n"
        self.assertEqual(b"", exchange(INFO["http"], False, data, 5.0).raw)
        rec = self.records()[0]
        self.assertIsNone(rec["type"])
        self.assertIn("cannot read", rec["error"])

    def test_bad_request_digest_gets_a_verification_error(self):
        c = self.plain(cleartext=True)
        raw = request_text("testconn") + b"A" * 44
        r = c.send("/req1", b"", raw_body=raw, content_type="text/plain")
        self.assertEqual(["STATUS:VERIFICATIONERROR"], c.lines(r))
        self.assertFalse(self.records()[0]["digest_ok"])

    def test_msgcheck_request_data_and_reply_overrides(self):
        self.script(type="msgcheck", reply={"count": 2, "msgtype": 1, "message": "hi: there"})
        s = self.plain()
        lines = s.lines(s.send("/req1", request_text("msgcheck", "****REQUESTDATA\nMSGTYPE:1\n")))
        self.assertEqual(["COUNT:2", "TYPE:1", "MESSAGE:hi: there"], lines)
        self.assertEqual("1", self.records()[0]["fields"]["MSGTYPE"])
        self.assertEqual("1", self.records()[0]["msgtype"])

    def test_sync_sections_instructions_and_defaults(self):
        control(INFO["http"], "/control/defaults",
                {"type": "sync", "reply": {"config": {"AUTOSYNCTIMETHRESHOLD": "5"}}})
        self.script(type="sync", reply={
            "instruction": "PURGELOG", "url": None, "crlf": True,
            "hailnote": {"DIMENSIONS": "20%x30%", "SCREENPOSITION": "5",
                         "MESSAGECONTENT": "http://127.0.0.1/m"}})
        self.script(type="sync", reply={"instruction": None, "extra_lines": ["X:1"],
                                        "hailnote_lines": ["DIMENSIONS:1X2"]})
        s = self.tls()
        r = s.send("/req1", request_text("sync"))
        self.assertIn(b"\r\n", r.body)
        self.assertEqual(["INSTRUCTION:PURGELOG", "****CONFIG", "AUTOSYNCTIMETHRESHOLD:5",
                          "****HAILNOTE", "DIMENSIONS:20%x30%", "SCREENPOSITION:5",
                          "MESSAGECONTENT:http://127.0.0.1/m"], s.lines(r))
        s = self.plain()
        self.assertEqual(["URL:127.0.0.1:%d/upload" % INFO["http"], "X:1", "****CONFIG",
                          "AUTOSYNCTIMETHRESHOLD:5", "****HAILNOTE", "DIMENSIONS:1X2"],
                         s.lines(s.send("/req1", request_text("sync"))))
        s = self.plain()
        self.assertEqual(["INSTRUCTION:UPLOAD", "URL:127.0.0.1:%d/upload" % INFO["http"],
                          "****CONFIG", "AUTOSYNCTIMETHRESHOLD:5"],
                         s.lines(s.send("/req1", request_text("sync"))))

    def test_scripts_count_wildcard_and_reset(self):
        self.script(type="*", count=-1, reply={"status": "INVALIDPROD"})
        self.script(type="testconn", count=2, reply={"status": "URLMISMATCH"})
        seen = []
        for _ in range(3):
            s = self.plain()
            seen.append(s.lines(s.send("/req1", request_text("testconn")))[0])
        self.assertEqual(["STATUS:URLMISMATCH"] * 2 + ["STATUS:INVALIDPROD"], seen)
        control(INFO["http"], "/control/reset")
        s = self.plain()
        self.assertEqual(["STATUS:OK"], s.lines(s.send("/req1", request_text("testconn"))))
        s = self.plain()
        self.script(type="newreg", reply={"clientid": None, "config": {}})
        self.assertEqual(["****CONFIG"], s.lines(s.send("/req1", request_text("newreg"))))

    def test_a_script_for_one_transport_waits_for_it(self):
        self.script(type="testconn", tls=True, fault="verificationerror")
        s = self.plain()
        self.assertEqual(["STATUS:OK"], s.lines(s.send("/req1", request_text("testconn"))))
        s = self.tls()
        self.assertEqual(["STATUS:VERIFICATIONERROR"],
                         s.lines(s.send("/req1", request_text("testconn"))))
        self.assertEqual([None, "verificationerror"], [r["fault"] for r in self.records()])

    def test_bad_control_calls_are_refused(self):
        for path, obj in (("/control/script", {"type": "nosuch"}),
                          ("/control/script", {"type": "sync", "fault": "nosuch"}),
                          ("/control/script", {"type": "sync", "reply": ["x"]}),
                          ("/control/script", {"type": "sync", "reply": {"config": "x"}}),
                          ("/control/script", {"type": "sync", "count": "many"}),
                          ("/control/defaults", {"type": "*"})):
            with self.subTest(path=path, obj=obj):
                with self.assertRaises(RuntimeError):
                    control(INFO["http"], path, obj)


class ReplyDigest(unittest.TestCase):
    def test_lines_joined_by_lf_with_a_final_lf(self):
        self.assertEqual(zcs.reply_digest(["A:1", " B:2\r", ""]), zcs.sha256_b64(b"A:1\nB:2\n"))
        # A reply with no line but its digest signs a single LF.
        self.assertEqual(zcs.reply_digest([]), zcs.sha256_b64(b"\n"))


class Concurrency(ServerTest):
    def test_a_burst_of_parallel_requests_is_answered_and_recorded_whole(self):
        results, errors = [], []

        def one(i):
            try:
                s = self.tls() if i % 2 else self.plain()
                results.append(s.lines(s.send("/req1", request_text("newreg")))[0])
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(repr(e))

        threads = [threading.Thread(target=one, args=(i,)) for i in range(40)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(20)
        self.assertEqual([], errors)
        self.assertEqual(40, len(set(results)))
        recs = self.records()
        self.assertEqual(list(range(recs[0]["seq"], recs[0]["seq"] + 40)),
                         [r["seq"] for r in recs])
        self.assertEqual(set(results), {r["reply_lines"][0] for r in recs})


class Upload(ServerTest):
    def test_gzip_upload_is_decoded_into_files_and_events(self):
        files = "\n".join([
            "2026-03-04T05:06:07$inst\\$1$0051$file1$My$App",
            "2026-03-04T05:06:08$inst\\$1$0021$File$Open",
            "",
            "++0--===--0++",
            "2026-03-04T05:06:09$inst$0023$Cat$Name$line\\nbreak \\\\ x",
            "2026-03-04T05:06:10$inst$0024$C$N$(a\\,b,c)&&(d,e)",
        ]) + "\n"
        gz = gzip.compress(files.encode("utf-8"))
        for use_tls in (False, True):
            with self.subTest(tls=use_tls):
                control(INFO["http"], "/control/reset")
                s = self.tls() if use_tls else self.plain()
                r = s.send("/upload", gz, content_type="application/octet-stream")
                self.assertEqual(["STATUS:OK"], s.lines(r))
                rec = self.records()[0]
                self.assertEqual("upload", rec["type"])
                self.assertEqual("/upload", rec["path"])
                self.assertTrue(rec["digest_ok"])
                up = rec["upload"]
                self.assertEqual(2, len(up["files"]))
                self.assertEqual(3, len(up["files"][0]))
                ev = up["events"]
                self.assertEqual(["0051", "0021", "0023", "0024"], [e["code"] for e in ev])
                self.assertEqual("inst$1", ev[0]["session"])
                self.assertEqual(["file1", "My", "App"], ev[0]["fields"])
                self.assertEqual(["Cat", "Name", "line\nbreak \\ x"], ev[2]["fields"])
                self.assertEqual(["C", "N", "(a,b,c)&&(d,e)"], ev[3]["fields"])

    def test_broken_gzip_is_recorded(self):
        s = self.plain()
        s.send("/upload", b"\x1f\x8bnot gzip at all")
        rec = self.records()[0]
        self.assertEqual("upload", rec["type"])
        self.assertIn("error", rec)


class Faults(ServerTest):
    def run_fault(self, fault, use_tls=False, mtype="ping", timeout=5.0, **extra):
        self.script(type=mtype, fault=fault, **extra)
        s = self.tls() if use_tls else self.plain()
        start = time.monotonic()
        r = s.send("/req1", request_text(mtype), timeout=timeout)
        return s, r, time.monotonic() - start

    def test_http_level_faults(self):
        _, r, _ = self.run_fault("http500")
        self.assertEqual(500, r.status)
        _, r, _ = self.run_fault("noserver")
        self.assertEqual(200, r.status)
        self.assertFalse(any(h.lower().startswith("server:") for h in r.header_lines))
        _, r, _ = self.run_fault("emptybody")
        self.assertEqual((200, b""), (r.status, r.body))
        _, r, _ = self.run_fault("close")
        self.assertEqual(b"", r.raw)
        _, r, _ = self.run_fault("truncate")
        self.assertEqual(200, r.status)
        self.assertGreater(int(r.header("Content-Length")), len(r.body))
        self.run_fault("raw", reply={"status": 203, "headers": ["Server: ZOR", "X-A: b"],
                                     "body_b64": base64.b64encode(b"hello").decode()})
        s = self.plain()
        self.script(type="ping", fault="raw", reply={"status": 203, "headers": ["X-A: b"],
                                                     "body_b64": base64.b64encode(b"hi").decode()})
        r = s.send("/req1", request_text("ping"))
        self.assertEqual((203, ["X-A: b", "Content-Length: 2", "Connection: close"], b"hi"),
                         (r.status, r.header_lines, r.body))
        faults = [rec["fault"] for rec in self.records()]
        self.assertEqual(["http500", "noserver", "emptybody", "close", "truncate", "raw", "raw"],
                         faults)

    def test_digest_and_content_faults(self):
        s, r, _ = self.run_fault("baddigest", use_tls=True)
        lines = [l for l in r.body.decode().split("\n") if l]
        self.assertEqual("STATUS:OK", lines[0])
        self.assertNotEqual(zcs.reply_digest(lines[:-1]), lines[-1])
        s, r, _ = self.run_fault("nodigest", use_tls=True)
        self.assertEqual(b"STATUS:OK\n", r.body)
        s, r, _ = self.run_fault("verificationerror", mtype="sync")
        self.assertEqual("STATUS:VERIFICATIONERROR", s.lines(r)[0])
        s, r, _ = self.run_fault("undecryptable")
        plain = zcs.cfb8(s.stream_key, s.stream_iv, r.body, encrypt=False)
        self.assertNotIn(b"STATUS:OK", plain)

    def test_timing_faults(self):
        _, r, took = self.run_fault("delay", seconds=0.5)
        self.assertEqual(200, r.status)
        self.assertGreaterEqual(took, 0.5)
        # A hang ends when its time is up, without a reply ...
        _, r, took = self.run_fault("hang", seconds=0.5)
        self.assertEqual(b"", r.raw)
        self.assertGreaterEqual(took, 0.5)
        # ... or as soon as the client gives up on it.
        with self.assertRaises(socket.timeout):
            self.run_fault("hang", use_tls=True, seconds=30, timeout=0.5)
        time.sleep(0.5)
        recs = self.records()
        self.assertEqual(["delay", "hang", "hang"], [r["fault"] for r in recs])
        self.assertIsNone(recs[1]["reply_status"])

    def test_trickle_and_headers_only(self):
        # The whole reply, slowly: the head or the body a few bytes at a time.
        for part in ("headers", "body"):
            with self.subTest(part=part):
                control(INFO["http"], "/control/reset")
                s, r, took = self.run_fault("trickle", part=part, chunk=16, interval=0.02)
                self.assertEqual(200, r.status)
                self.assertEqual("ZOR", r.header("Server"))
                self.assertEqual(["STATUS:OK"], s.lines(r))
                self.assertGreaterEqual(took, 0.04)
        # A declared length that the bytes never reach within `seconds`.
        control(INFO["http"], "/control/reset")
        _, r, took = self.run_fault("trickle", length=100000, chunk=64, interval=0.05,
                                    seconds=0.5)
        self.assertEqual("100000", r.header("Content-Length"))
        self.assertLess(len(r.body), 100000)
        self.assertGreaterEqual(took, 0.5)
        # The head, then nothing.
        _, r, _ = self.run_fault("headersonly")
        self.assertEqual(200, r.status)
        self.assertGreater(int(r.header("Content-Length")), 0)
        self.assertEqual(b"", r.body)


class PlainOnTlsPort(unittest.TestCase):
    def test_the_tls_port_answers_both_transports_when_asked(self):
        proc, info, _ = start_server(WORK, "twin", [
            "--key", KEY1.hex(), "--max-lifetime", "60", "--plain-on-tls-port",
            "--tls-cert", os.path.join(TLS_DIR, "server.pem"),
            "--tls-key", os.path.join(TLS_DIR, "server.key")])
        try:
            for use_tls in (True, False):
                with self.subTest(tls=use_tls):
                    s = Session(self, info["https"], use_tls)
                    r = s.send("/req1", request_text("ping"))
                    self.assertEqual(["STATUS:OK"], s.lines(r))
            records = control(info["http"], "/control/records")
            self.assertEqual([True, False], [r["tls"] for r in records])
        finally:
            control(info["http"], "/control/shutdown")
            proc.wait(5)


class Lifetime(unittest.TestCase):
    def test_max_lifetime_sigterm_and_shutdown_end_the_server(self):
        for how in ("lifetime", "sigterm", "shutdown"):
            with self.subTest(how=how):
                args = ["--max-lifetime", "0.5" if how == "lifetime" else "60"]
                proc, info, ready = start_server(WORK, how, args)
                if how == "sigterm":
                    proc.send_signal(signal.SIGTERM)
                elif how == "shutdown":
                    self.assertEqual({"ok": True}, control(info["http"], "/control/shutdown"))
                self.assertEqual(0, proc.wait(5))
                self.assertIsNone(info["https"])
                self.assertEqual(proc.pid, info["pid"])
                self.assertFalse(os.path.exists(ready))


if __name__ == "__main__":
    unittest.main(verbosity=1)
