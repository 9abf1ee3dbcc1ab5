#!/usr/bin/env python3
"""HTTPS server for the updater tests: serves the files of a folder on
127.0.0.1 with the given certificate and prints its port on the first line
of standard output once it listens.

Paths beyond plain files, for the failure cases:
  /status/<code>            answers <code> with a short body
  /redirect/<path>          302 to https://127.0.0.1:<port>/<path>
  /redirect-http/<path>     302 to http://127.0.0.1:<port>/<path>
  /truncate/<path>          announces the file's length, sends half, closes
  /nolength/<path>          sends the file without Content-Length
  /trickle/<path>           announces the file's length, then sends one byte
                            every TRICKLE_SECONDS, more slowly than any
                            deadline a test sets but never stalling
  /endless-status/<code>    answers <code> with an error page that never ends
"""
import http.server
import os
import ssl
import sys
import time

TRICKLE_SECONDS = 0.2


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def read(self, relative):
        path = os.path.realpath(os.path.join(self.root, relative))
        if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def send_body(self, code, body, length=True):
        self.send_response(code)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        port = self.server.server_address[1]
        path = self.path.lstrip("/")
        kind, _, rest = path.partition("/")
        if kind == "status":
            return self.send_body(int(rest), b"error page\n")
        if kind in ("redirect", "redirect-http"):
            scheme = "https" if kind == "redirect" else "http"
            self.send_response(302)
            self.send_header("Location", "%s://127.0.0.1:%d/%s" % (scheme, port, rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "endless-status":
            self.send_response(int(rest))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            chunk = b"error page " * 1000
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return  # the client hung up
        if kind == "trickle":
            body = self.read(rest)
            if body is None:
                return self.send_body(404, b"not found\n")
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.close_connection = True
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
                    time.sleep(TRICKLE_SECONDS)
            except OSError:
                return
            return
        if kind in ("truncate", "nolength"):
            body = self.read(rest)
            if body is None:
                return self.send_body(404, b"not found\n")
            if kind == "nolength":
                self.close_connection = True
                return self.send_body(200, body, length=False)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        body = self.read(path)
        if body is None:
            return self.send_body(404, b"not found\n")
        self.send_body(200, body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up on purpose (size caps) are expected


def main():
    cert, key, root = sys.argv[1:4]
    Handler.root = root
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
