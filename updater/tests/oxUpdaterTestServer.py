#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the update library's tests.

Serves the files under --root by their percent-decoded path, answers 404 for
anything else, 302 for "/redirect/<path>" (to <path>), sends the body of
"/slow/<path>" one byte a second, that of "/trickle/<path>" 20 bytes a second,
and that of "/nolength/<path>" without a Content-Length, ended by closing. Every request target is appended, as
received, to --log. The chosen port is printed on the first line of output.
"""
import argparse
import http.server
import os
import ssl
import sys
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    root = os.path.realpath(options.root)

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with open(options.log, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            path = urllib.parse.unquote(self.path)
            mode = ""
            for prefix in ("/slow", "/trickle", "/nolength"):
                if path.startswith(prefix + "/"):
                    mode = prefix
                    path = path[len(prefix):]
                    break
            if path.startswith("/redirect/"):
                self.send_response(302)
                self.send_header("Location", path[len("/redirect"):])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            local = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not local.startswith(root + os.sep) or not os.path.isfile(local):
                self.send_error(404)
                return
            with open(local, "rb") as served:
                body = served.read()
            self.send_response(200)
            if mode == "/nolength":
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if mode not in ("/slow", "/trickle"):
                self.wfile.write(body)
                return
            step, pause = (1, 1.0) if mode == "/slow" else (2, 0.1)
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                time.sleep(pause)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
