#!/usr/bin/env python3
"""Loopback HTTP(S) server for the web client's tests.

Listens on 127.0.0.1 and [::1] on one port, writes that port to the port file
once it accepts connections, and serves until killed.

  /status/<code>        answers <code> with a short text body
  /type/<type>          answers 200 with that Content-Type (percent-decoded)
  /redirect/<code>?to=  answers <code> with Location: <to>
  /echo                 answers the request: method, target, header lines, a
                        blank line, the body (chunked bodies are decoded);
                        ?chunked=1 sends the answer chunked
  /slow?pieces=&delay=  sends pieces of 1024 bytes, delay ms apart
  /bytes?count=         answers count bytes
  /headers              repeated header names and Set-Cookie
  /connections          the number of TCP connections accepted so far
  /requests             every request line received so far (proxy records)
  /recorded             every request so far as a JSON list of {method, target,
                        headers: [[name, value]...], body}, these queries left out
  /token, /token/none   a mock OAuth2 token endpoint: a JSON answer with an
                        "access_token", or one without it
  .../upload/storage/v1/b/<bucket>/o
                        a mock media upload: 200 with a JSON object, or 403
                        when the path starts with /deny
  /files/<name>         the file of that name in the --files folder, as JSON
A request whose target is absolute (a proxied request) is recorded and
answered "proxied".
"""
import argparse
import json
import http.server
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

lock = threading.Lock()
connections = 0
request_lines = []
recorded = []
files_dir = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this each answer waits for a delayed ACK.
    disable_nagle_algorithm = True

    def setup(self):
        global connections
        with lock:
            connections += 1
        super().setup()

    def log_message(self, *args):
        pass

    def send_text(self, code, body, content_type="text/plain", extra=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline().strip():
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length else b""

    def handle_any(self):
        with lock:
            request_lines.append(self.requestline)
        body = self.read_body()
        if not self.path.startswith(("/recorded", "/requests", "/connections")):
            with lock:
                recorded.append({"method": self.command, "target": self.path,
                                 "headers": [[k, v] for k, v in self.headers.items()],
                                 "body": body.decode("latin-1")})
        if self.path.startswith("http://") or self.path.startswith("https://"):
            self.send_text(200, "proxied")
            return
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = [p for p in url.path.split("/") if p]
        head = parts[0] if parts else ""
        if head == "status":
            code = int(parts[1])
            self.send_text(code, "status %d" % code)
        elif head == "type":
            self.send_text(200, "typed", urllib.parse.unquote("/".join(parts[1:])))
        elif head == "redirect":
            self.send_text(int(parts[1]), "moved", extra=[("Location", query["to"])])
        elif head == "echo":
            lines = ["%s %s" % (self.command, self.path)]
            lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
            data = ("\n".join(lines) + "\n\n").encode() + body
            if query.get("chunked") == "1":
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(data), 7):
                    piece = data[start:start + 7]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.send_text(200, data)
        elif head == "slow":
            pieces = int(query.get("pieces", "10"))
            delay = int(query.get("delay", "50")) / 1000.0
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(pieces * 1024))
            self.end_headers()
            try:
                for _ in range(pieces):
                    self.wfile.write(b"x" * 1024)
                    self.wfile.flush()
                    time.sleep(delay)
            except OSError:
                self.close_connection = True
        elif head == "bytes":
            self.send_text(200, b"b" * int(query.get("count", "0")), "application/octet-stream")
        elif head == "headers":
            self.send_text(200, "headers", extra=[("X-Twice", "first"), ("x-twice", "second"),
                                                  ("Set-Cookie", "session=sesame; Path=/")])
        elif head == "connections":
            with lock:
                count = connections
            self.send_text(200, str(count))
        elif head == "recorded":
            with lock:
                text = json.dumps(recorded)
            self.send_text(200, text, "application/json")
        elif head == "token":
            answer = {"token_type": "Bearer", "expires_in": 3599}
            if parts[1:] != ["none"]:
                answer["access_token"] = "ya29.mock-access-token"
            self.send_text(200, json.dumps(answer), "application/json")
        elif "/upload/storage/v1/b/" in url.path:
            if head == "deny":
                self.send_text(403, json.dumps({"error": "forbidden"}), "application/json")
            else:
                self.send_text(200, json.dumps({"kind": "storage#object"}), "application/json")
        elif head == "files" and files_dir and len(parts) == 2:
            try:
                with open(os.path.join(files_dir, os.path.basename(parts[1])), "rb") as f:
                    self.send_text(200, f.read(), "application/json")
            except OSError:
                self.send_text(404, "not found")
        elif head == "requests":
            with lock:
                text = "\n".join(line for line in request_lines if "/requests" not in line)
            self.send_text(200, text)
        else:
            self.send_text(404, "not found")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class Server4(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Server6(Server4):
    address_family = socket.AF_INET6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--files")
    args = parser.parse_args()
    global files_dir
    files_dir = args.files

    servers = [Server4(("127.0.0.1", 0), Handler)]
    port = servers[0].server_address[1]
    try:
        servers.append(Server6(("::1", port), Handler))
    except OSError:
        pass  # no IPv6 loopback: the IPv4 one serves alone
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        for server in servers:
            server.socket = context.wrap_socket(server.socket, server_side=True)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(port))
    os.rename(temporary, args.port_file)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main())
