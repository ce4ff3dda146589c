#!/usr/bin/env python3
"""Local distribution server for the setup's tests and demo.

Serves the application-information API, the catalog's files under /files/,
the packages under /download/ and /soft/ (both the same folder), and fault
switches that tests set at run time. Every file answer carries an ETag (from
size and modification time) and Last-Modified, and honours a single Range;
with If-Range the range only applies while the validator still matches,
otherwise the whole file comes back with 200. Binds to the loopback address
only; the standard library is all it needs, and Debian's python3-cryptography
when it signs.

  server.py [--port N|0] [--port-file F] [--catalog C] [--root DIR]
            [--packages DIR] [--fault PATH:key=value[,key=value...]]... [--quiet]
            [--tls-cert PEM --tls-key PEM] [--host-name NAME]
            [--sign-key [K=]PEM]... [--no-hashes]

The information reply carries the SHA-256 of every package it names (computed
once per file), unless --no-hashes. With --sign-key (key number K, 1 when not
given; repeat it for a ring of keys while they rotate) a reply to a request
that names key K and a nonce ends in its signature with that key; a request
naming no key of the ring gets an unsigned reply. With a signing key every
package a reply names must have a known hash, or the server does not start.

--packages defaults to build/packages of this repository when it exists.

Fault switches, per request path (at start with --fault, at run time with
GET or POST /__control?path=P&...):
  status=N        answer N with a short error page
  drop_after=N    send N body bytes, then close the connection (FIN)
  abort_after=N   send N body bytes, then reset the connection (RST)
  throttle=BPS    send the body at BPS bytes per second
  stall=1         hold the connection after the headers (and stall_after=N
                  body bytes) until the switch is reset or the server stops
  count=N         the switch applies to the next N requests only
  silent=1        read the request and never answer (until reset or stop)
  as_status=N     the normal answer, body and all, under status N
  chunked=1       send the body in chunks (no Content-Length); with
                  drop_after or abort_after the last chunk never comes
  cacheable=1     allow caching (max-age) instead of no-store
  announce_extra=N  a file answer announces N bytes more than it sends, then
                  the connection closes (FIN)
  announce_less=N   a file answer announces N bytes fewer than it sends and the
                  connection stays open for the next request
  refuse_ranges=1 a file request with a Range is answered 416
  other_etag=1    a 206 carries another ETag and Last-Modified than the
                  file's (If-Range is not checked)
  outage=S        the server is gone for S seconds: every request (but
                  /__control and /__stats) is reset, from the moment this
                  path's answer broke off (drop_after, abort_after) or, without
                  those, from this request on
  reset=1         clear the path's switches (every path's without path=)
                  before setting the others given with it
  replay=1        (/api.php) answer with the bytes of the previous
                  information reply for the same id, signed for that request
  without_engine_hash=1  (/api.php) leave "#engine_sha256:" out of the
                  reply and sign it all the same
GET /__stats?path=P gives the hit count and the last request of P as JSON
(clear=1 resets them).
"""

import argparse
import email.utils
import http.server
import json
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import sys
import tempfile
import threading
import time
import urllib.parse

import catalog

HOST = "127.0.0.1"
CHUNK = 64 * 1024
HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_PACKAGES = os.path.normpath(os.path.join(HERE, "..", "..", "build", "packages"))
PACKAGE_PREFIXES = ("/download/", "/soft/")

FAULT_KEYS = ("status", "drop_after", "abort_after", "throttle", "stall", "stall_after", "count",
              "silent", "as_status", "chunked", "cacheable", "announce_extra", "announce_less",
              "refuse_ranges", "other_etag", "outage", "replay", "without_engine_hash")


# ---------------------------------------------------------------- state

class Faults:
    """Fault switches and request statistics, shared by the handler threads."""

    def __init__(self, stop_event):
        self.lock = threading.Lock()
        self.switches = {}
        self.stats = {}
        self.stop_event = stop_event
        self.generation = 0  # bumped on every reset, releases stalled answers
        self.outage_until = 0.0  # time.monotonic() until which the server is gone

    def set(self, path, values):
        with self.lock:
            if values.get("reset"):
                if path:
                    self.switches.pop(path, None)
                else:
                    self.switches.clear()
                    self.outage_until = 0.0
                self.generation += 1
            if not any(key in values for key in FAULT_KEYS):
                return
            current = self.switches.setdefault(path, {})
            for key in FAULT_KEYS:
                if key in values:
                    current[key] = int(values[key])

    def take(self, path):
        """The switches for one request to path; counts down limited ones."""
        with self.lock:
            current = self.switches.get(path)
            if not current:
                return {}, self.generation
            taken = dict(current)
            if "count" in current:
                current["count"] -= 1
                if current["count"] <= 0:
                    del self.switches[path]
            return taken, self.generation

    def begin_outage(self, seconds):
        with self.lock:
            self.outage_until = max(self.outage_until, time.monotonic() + seconds)

    def in_outage(self):
        with self.lock:
            return time.monotonic() < self.outage_until

    def snapshot(self):
        with self.lock:
            return {path: dict(values) for path, values in self.switches.items()}

    def stalled_since(self, generation):
        with self.lock:
            return self.generation == generation

    def record(self, path, request):
        with self.lock:
            entry = self.stats.setdefault(path, {"hits": 0, "last": None})
            entry["hits"] += 1
            entry["last"] = request

    def stats_of(self, path, clear):
        with self.lock:
            entry = self.stats.get(path, {"hits": 0, "last": None})
            if clear:
                self.stats.pop(path, None)
            return entry


def parse_fault_flag(text):
    path, _, rest = text.partition(":")
    if not path.startswith("/") or not rest:
        raise argparse.ArgumentTypeError("expected PATH:key=value[,key=value...], got %r" % text)
    values = {}
    for item in rest.split(","):
        key, _, value = item.partition("=")
        if key not in FAULT_KEYS + ("reset",) or not value.isdigit():
            raise argparse.ArgumentTypeError("unknown fault %r" % item)
        values[key] = int(value)
    return path, values


# ---------------------------------------------------------------- handler

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "distserver/1"
    timeout = 60  # idle keep-alive connections

    # -- plumbing

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            sys.stderr.write("distserver: %s %s\n" % (self.address_string(), fmt % args))

    def base_url(self):
        return "%s://%s:%d" % ("https" if self.server.tls else "http", self.server.host_name,
                               self.server.server_address[1])

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_plain(self, status, body, content_type="text/plain; charset=utf-8", head=False,
                   extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for key, value in extra_headers:
            self.send_header(key, value)
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def send_error_page(self, status, head=False):
        reason = self.responses.get(status, ("Error",))[0]
        body = ("<html><head><title>%d %s</title></head><body><h1>%d %s</h1></body></html>\n"
                % (status, reason, status, reason)).encode("ascii")
        self.send_plain(status, body, "text/html; charset=ascii", head)

    def send_body(self, pieces, fault, generation):
        """Writes the body pieces under the request's fault switches.

        Returns normally when everything (or the allowed part) went out."""
        sent = 0
        limit = None
        abort = False
        if "drop_after" in fault:
            limit = fault["drop_after"]
        if "abort_after" in fault:
            limit, abort = fault["abort_after"], True
        stall_at = fault.get("stall_after", 0) if fault.get("stall") else None
        bps = fault.get("throttle", 0)
        slice_size = max(1, bps // 20) if bps > 0 else CHUNK
        for piece in pieces:
            offset = 0
            while offset < len(piece):
                size = min(slice_size, len(piece) - offset)
                if limit is not None:
                    size = min(size, limit - sent)
                if stall_at is not None and sent < stall_at:
                    size = min(size, stall_at - sent)
                if stall_at is not None and sent == stall_at:
                    self.hold(generation)
                    stall_at = None
                    self.close_connection = True
                    return
                if limit is not None and sent >= limit:
                    self.break_off(abort)
                    return
                self.wfile.write(piece[offset:offset + size])
                offset += size
                sent += size
                if bps > 0:
                    self.wfile.flush()
                    if self.server.stop_event.wait(size / bps):
                        self.close_connection = True
                        return
        if stall_at is not None and sent == stall_at:
            self.hold(generation)
            self.close_connection = True
        elif limit is not None and sent >= limit:
            self.break_off(abort)

    def hold(self, generation):
        self.wfile.flush()
        while self.server.faults.stalled_since(generation):
            if self.server.stop_event.wait(0.1):
                break

    def break_off(self, abort):
        self.wfile.flush()
        self.close_connection = True
        if "outage" in self.fault:
            self.server.faults.begin_outage(self.fault["outage"])
        if abort:
            # Linger 0 turns close() into a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            self.connection.shutdown(socket.SHUT_WR)

    # -- switches that change the reply's framing rather than its body

    def setup(self):
        if self.server.tls:
            self.request.settimeout(self.timeout)
            self.request.do_handshake()
        super().setup()

    def handle_one_request(self):
        self.fault = {}
        self.wfile = getattr(self, "plain_wfile", self.wfile)
        super().handle_one_request()

    def send_response(self, code, message=None):
        if 200 <= code < 300 and "as_status" in self.fault:
            code = self.fault["as_status"]
        super().send_response(code, message)

    def send_header(self, keyword, value):
        if keyword == "Cache-Control" and self.fault.get("cacheable"):
            value = "max-age=3600"
        if keyword == "Content-Length" and self.fault.get("chunked"):
            self.chunked_length = int(value)
            keyword, value = "Transfer-Encoding", "chunked"
        super().send_header(keyword, value)

    def end_headers(self):
        super().end_headers()
        if self.fault.get("chunked") and self.command != "HEAD":
            self.plain_wfile = self.wfile
            self.wfile = ChunkedWriter(self.wfile, self.chunked_length)

    def reset_connection(self):
        self.close_connection = True
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def keep_silent(self, generation):
        self.hold(generation)
        self.close_connection = True

    # -- requests

    def do_GET(self):
        self.answer(head=False)

    def do_HEAD(self):
        self.answer(head=True)

    def do_POST(self):
        self.answer(head=False)

    def answer(self, head):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        body = self.read_body()
        if path == "/__control":
            return self.control(url.query, body)
        if path == "/__stats":
            return self.stats(url.query)
        if self.server.faults.in_outage():
            return self.reset_connection()
        self.server.faults.record(path, {
            "method": self.command,
            "target": self.path,
            "request_line": self.requestline,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        })
        fault, generation = self.server.faults.take(path)
        self.fault = fault
        if "outage" in fault and "drop_after" not in fault and "abort_after" not in fault:
            self.server.faults.begin_outage(fault["outage"])
            return self.reset_connection()
        if fault.get("silent"):
            return self.keep_silent(generation)
        if "status" in fault:
            return self.send_error_page(fault["status"], head)
        if path == catalog.API_PATH:
            return self.api(url.query, fault, generation, head)
        if path.startswith(catalog.FILES_PREFIX):
            return self.static_file(self.server.root, path[len(catalog.FILES_PREFIX):], fault, generation, head)
        for prefix in PACKAGE_PREFIXES:
            if path.startswith(prefix) and self.server.packages:
                return self.static_file(self.server.packages, path[len(prefix):], fault, generation, head)
        self.send_error_page(404, head)

    def control(self, query, body):
        params = dict(urllib.parse.parse_qsl(query))
        params.update(urllib.parse.parse_qsl(body.decode("utf-8", "replace")))
        path = params.pop("path", "")
        try:
            values = {key: int(value) for key, value in params.items() if key in FAULT_KEYS + ("reset",)}
        except ValueError:
            return self.send_plain(400, b"bad value\n")
        unknown = set(params) - set(FAULT_KEYS) - {"reset"}
        if unknown or (not path and not values.get("reset")):
            return self.send_plain(400, ("unknown or missing switch: %s\n" % sorted(unknown)).encode())
        self.server.faults.set(path, values)
        self.send_plain(200, json.dumps(self.server.faults.snapshot()).encode(), "application/json")

    def stats(self, query):
        params = dict(urllib.parse.parse_qsl(query))
        entry = self.server.faults.stats_of(params.get("path", ""), params.get("clear") == "1")
        self.send_plain(200, json.dumps(entry, ensure_ascii=False).encode("utf-8"),
                        "application/json; charset=utf-8")

    def api(self, query, fault, generation, head):
        app_id = dict(urllib.parse.parse_qsl(query)).get("id", "")
        previous = self.server.last_replies.get(app_id)
        if fault.get("replay") and previous is not None:
            data = previous
        elif fault.get("without_engine_hash"):
            data = catalog.signed_info_reply(self.server.catalog, query, self.base_url(), self.server.root,
                                             self.server.packages, self.server.hashes)
            data = re.sub(rb"#engine_sha256:[0-9a-f]{64}", b"", data)
            data = catalog.sign_for_request(data, query, self.server.sign_keys)
        else:
            data = catalog.signed_info_reply(self.server.catalog, query, self.base_url(), self.server.root,
                                             self.server.packages, self.server.hashes, self.server.sign_keys)
        self.server.last_replies[app_id] = data
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if not head:
            self.send_body([data], fault, generation)

    def static_file(self, root, relative, fault, generation, head):
        full = os.path.realpath(os.path.join(root, relative))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return self.send_error_page(404, head)
        info = os.stat(full)
        size = info.st_size
        etag = '"%x-%x"' % (size, info.st_mtime_ns)
        last_modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        validators = [("ETag", etag), ("Last-Modified", last_modified)]
        start, end, status = 0, size - 1, 200
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if wanted and if_range is not None and if_range.strip() not in (etag, last_modified) \
                and not fault.get("other_etag"):
            wanted = None  # the client holds another version: it gets the whole file
        if wanted:
            chosen = parse_range(wanted, size)
            if chosen == "unsatisfiable" or fault.get("refuse_ranges"):
                return self.send_plain(416, b"", head=head,
                                       extra_headers=[("Content-Range", "bytes */%d" % size)] + validators)
            if chosen:
                start, end = chosen
                status = 206
        length = end - start + 1 if size else 0
        # What the answer claims: the lying switches change the framing, not the bytes sent.
        extra = fault.get("announce_extra", 0) - fault.get("announce_less", 0)
        if status == 206 and fault.get("other_etag"):
            validators = [("ETag", '"other-%x"' % size),
                          ("Last-Modified", email.utils.formatdate(info.st_mtime - 86400, usegmt=True))]
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(max(0, length + extra)))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Cache-Control", "no-store")
        for key, value in validators:
            self.send_header(key, value)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, max(start, end + extra), size + extra))
        self.end_headers()
        if head:
            return
        with open(full, "rb") as f:
            f.seek(start)

            def pieces(left=length):
                while left > 0:
                    data = f.read(min(CHUNK, left))
                    if not data:
                        return
                    left -= len(data)
                    yield data

            self.send_body(pieces(), fault, generation)
        if fault.get("announce_extra") and not self.close_connection:
            self.break_off(False)


class ChunkedWriter:
    """Frames a body of known length as chunks; the closing chunk follows its
    last byte, so a body cut short never gets one."""

    def __init__(self, raw, length):
        self.raw, self.left = raw, length
        if length == 0:
            raw.write(b"0\r\n\r\n")

    def write(self, data):
        if not data:
            return
        self.raw.write(b"%x\r\n" % len(data) + data + b"\r\n")
        self.left -= len(data)
        if self.left <= 0:
            self.raw.write(b"0\r\n\r\n")

    def flush(self):
        self.raw.flush()


def parse_range(text, size):
    """(start, end) of one satisfiable byte range, "unsatisfiable", or None to
    answer with the whole file (malformed or several ranges)."""
    m = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", text)
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    if m.group(1) != "":
        start = int(m.group(1))
        end = int(m.group(2)) if m.group(2) != "" else size - 1
        if m.group(2) != "" and end < start:
            return None
        if start >= size:
            return "unsatisfiable"
        return start, min(end, size - 1)
    suffix = int(m.group(2))
    if suffix == 0 or size == 0:
        return "unsatisfiable"
    return max(0, size - suffix), size - 1


# ---------------------------------------------------------------- server

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None  # an ssl.SSLContext when serving https

    def get_request(self):
        sock, address = super().get_request()
        if self.tls:
            # The handshake runs on the handler's thread (Handler.setup): a client
            # that never finishes it holds only its own connection.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError)):
            # A client that refuses our certificate ends here: worth a line, not a trace.
            if not self.quiet:
                sys.stderr.write("distserver: %s: %s\n" % (client_address[0], error))
            return
        super().handle_error(request, client_address)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=18080, help="0 picks a free port")
    parser.add_argument("--port-file", help="write the bound port here once listening")
    parser.add_argument("--catalog", default=os.path.join(HERE, "catalog.json"))
    parser.add_argument("--root", help="folder of the served files (default: a temporary folder)")
    parser.add_argument("--packages", default=BUILD_PACKAGES if os.path.isdir(BUILD_PACKAGES) else None,
                        help="folder served under /download/ and /soft/ (default: build/packages of "
                             "this repository when it exists)")
    parser.add_argument("--fault", action="append", default=[], type=parse_fault_flag,
                        metavar="PATH:key=value,...")
    parser.add_argument("--no-placeholders", action="store_true",
                        help="do not create placeholder packages for missing catalog files")
    parser.add_argument("--quiet", action="store_true", help="no request log on stderr")
    parser.add_argument("--tls-cert", help="serve https with this certificate (PEM, its chain after it)")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    parser.add_argument("--host-name", default=HOST,
                        help="the name in the server's own URLs ({base}), e.g. the certificate's name")
    parser.add_argument("--sign-key", metavar="[K=]PEM", action="append", default=[],
                        help="sign the information replies of requests naming key K (default 1) with this P-256 "
                             "private key (keytool.py makes one); repeat it for each key of the ring")
    parser.add_argument("--no-hashes", action="store_true",
                        help="leave the packages' hash tags out of the information reply")
    args = parser.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")

    games = catalog.load_catalog(args.catalog)
    own_root = args.root is None
    root = os.path.realpath(tempfile.mkdtemp(prefix="distserver-") if own_root else args.root)
    os.makedirs(root, exist_ok=True)
    catalog.materialise(games, root, not args.no_placeholders)

    stop_event = threading.Event()
    server = Server((HOST, args.port), Handler)
    server.catalog = games
    server.root = root
    server.packages = os.path.realpath(args.packages) if args.packages else None
    server.quiet = args.quiet
    server.host_name = args.host_name
    if args.tls_cert:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(args.tls_cert, args.tls_key)
    server.hashes = None if args.no_hashes else catalog.FileHashes()
    try:
        server.sign_keys = catalog.load_key_ring(args.sign_key)
    except (OSError, ValueError) as error:
        parser.error("--sign-key: %s" % error)
    if server.sign_keys and args.no_hashes:
        parser.error("--sign-key and --no-hashes: a signed reply vouches for every package by its hash")
    unvouched = catalog.unvouched_packages(games, root, server.packages) if server.sign_keys else []
    if unvouched:
        parser.error("with a signing key every package needs a known hash (a catalog field or a served file); "
                     "none for:\n  " + "\n  ".join(unvouched))
    server.last_replies = {}
    server.stop_event = stop_event
    server.faults = Faults(stop_event)
    for path, values in args.fault:
        server.faults.set(path, values)

    port = server.server_address[1]
    if args.port_file:
        temp = args.port_file + ".tmp"
        with open(temp, "w") as f:
            f.write("%d\n" % port)
        os.replace(temp, args.port_file)
    print("distserver: listening on %s://%s:%d/ (root %s, packages %s)"
          % ("https" if server.tls else "http", HOST, port, root, server.packages or "none"), flush=True)

    def stop(signum, frame):
        stop_event.set()
        # shutdown() waits for serve_forever, which runs on this very thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        stop_event.set()
        server.server_close()
        if args.port_file:
            try:
                os.remove(args.port_file)
            except OSError:
                pass
        if own_root:
            shutil.rmtree(root, ignore_errors=True)
    print("distserver: stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
