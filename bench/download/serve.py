#!/usr/bin/env python3
"""Serves one file at every path from 127.0.0.1 for the download benchmark.

Prints the port on the first line of standard output, then serves until it
is killed. The body goes out with sendfile, so the server is not what limits
a loopback transfer.
"""
import http.server
import os
import socketserver
import sys

PATH = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        size = os.path.getsize(PATH)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        with open(PATH, "rb") as f:
            self.connection.sendfile(f)
        self.close_connection = True

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


with Server(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
