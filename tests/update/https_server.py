#!/usr/bin/env python3
"""Release server for the update tests: HTTPS on 127.0.0.1 with an
ephemeral port, serving files below --root. routes.json in the root (read
at every request) can turn a path into a fault: a status code, a redirect,
a truncated, stalled or unsized body, or other bytes than the file holds."""
import argparse
import json
import os
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_LIFETIME = 900  # seconds; the server never outlives a forgotten test
STALL_LIMIT = 60


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def routes(self):
        try:
            with open(os.path.join(self.server.root, "routes.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def send_body(self, status, body, length=None, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        with open(self.server.log_path, "a") as log:
            log.write(self.path + "\n")
        route = self.routes().get(self.path, {})
        if "status" in route:
            self.send_body(route["status"], b"error page\n")
            return
        if "redirect" in route:
            self.send_body(302, b"", headers=[("Location", route["redirect"])])
            return
        if "body" in route:
            data = route["body"].encode()
        else:
            rel = self.path.lstrip("/")
            full = os.path.realpath(os.path.join(self.server.root, rel))
            if not full.startswith(os.path.realpath(self.server.root) + os.sep) or not os.path.isfile(full):
                self.send_body(404, b"not found\n")
                return
            with open(full, "rb") as f:
                data = f.read()
        if route.get("wrong_bytes"):
            data = bytes(b ^ 0x5A for b in data) or b"x"
        if "truncate" in route:
            cut = min(route["truncate"], len(data))
            self.send_body(200, data[:cut], length=len(data))
            self.close_connection = True
            return
        if route.get("no_length"):
            # Delimited by the end of the connection: the client cannot know
            # the size in advance.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            self.close_connection = True
            return
        if route.get("stall"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(data) + 1))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            deadline = time.time() + STALL_LIMIT
            while time.time() < deadline and not self.server.stopping:
                time.sleep(0.1)
            self.close_connection = True
            return
        self.send_body(200, data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--port-file", required=True)
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.log_path = os.path.join(args.root, "requests.log")
    server.stopping = False
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    timer = threading.Timer(MAX_LIFETIME, server.shutdown)
    timer.daemon = True
    timer.start()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.stopping = True


if __name__ == "__main__":
    main()
