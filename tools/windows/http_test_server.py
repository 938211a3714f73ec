#!/usr/bin/env python3
"""A small HTTP server for the Windows tree's download tests, on 127.0.0.1 and an ephemeral port only.

usage: http_test_server.py PORTFILE
Writes its port into PORTFILE once it listens, then answers every connection on a thread of its own from
the routes below and closes the connection after the answer. Runs until it is ended.

Routes (the query is not part of the route):
  /text/<charset>   200, "text/plain; charset=<charset>" (none for "-"), the body "caf\\xe9"
  /bom              200, the body EF BB BF 41
  /unsized          200 without a Content-Length: the end of the connection ends the body
  /short            200 with a Content-Length of 100 and 10 bytes of body, then the end of the connection
  /large/<n>        200, n bytes of "x"
  /moved            302 to /text/-
  /echo, /echo/...  200, the body is the request line and header fields as received
  /stall            sends nothing until the client gives up
  /trickle          200 with a Content-Length of 600, the body a byte every tenth of a second
  anything else     404, the body "No such page"
A connection that opens with a TLS handshake (its first byte 0x16) is answered with nothing and noted:
/echo then ends its body with "tls-seen".
"""
import os
import socket
import socketserver
import sys
import threading
import time

tls_seen = threading.Event()


def response(status, body, headers=(), length=True):
    lines = [f"HTTP/1.1 {status} Test", "Connection: close"]
    if length:
        lines.append(f"Content-Length: {len(body)}")
    lines += [f"{name}: {value}" for name, value in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(10)
        request = b""
        try:
            while b"\r\n\r\n" not in request and len(request) < 65536:
                chunk = self.request.recv(4096)
                if not chunk:
                    break
                if not request and chunk[:1] == b"\x16":
                    tls_seen.set()
                    return
                request += chunk
        except OSError:
            return
        head = request.split(b"\r\n\r\n", 1)[0]
        target = head.split(b" ")[1].decode("latin-1") if head.count(b" ") >= 2 else "/"
        route = target.split("?", 1)[0]
        if route == "/trickle":
            self.trickle()
            return
        self.request.sendall(self.answer(route, head))

    def trickle(self):
        try:
            self.request.sendall(response(200, b"", [("Content-Length", "600")], length=False))
            for _ in range(600):
                self.request.sendall(b"t")
                time.sleep(0.1)
        except OSError:
            return

    def answer(self, route, head):
        if route.startswith("/text/"):
            charset = route[len("/text/"):]
            kind = "text/plain" if charset == "-" else f"text/plain; charset={charset}"
            return response(200, b"caf\xe9", [("Content-Type", kind)])
        if route == "/bom":
            return response(200, b"\xef\xbb\xbfA")
        if route == "/unsized":
            return response(200, b"no length given", length=False)
        if route == "/short":
            return response(200, b"0123456789", [("Content-Length", "100")], length=False)
        if route.startswith("/large/"):
            return response(200, b"x" * int(route[len("/large/"):]))
        if route == "/moved":
            return response(302, b"moved", [("Location", "/text/-")])
        if route == "/echo" or route.startswith("/echo/"):
            return response(200, head + (b"\r\ntls-seen" if tls_seen.is_set() else b""))
        if route == "/stall":
            while True:
                try:
                    if not self.request.recv(4096):
                        return b""
                except socket.timeout:
                    continue
                except OSError:
                    return b""
        return response(404, b"No such page")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    with Server(("127.0.0.1", 0), Handler) as server:
        with open(sys.argv[1] + ".tmp", "w") as port:
            port.write(str(server.server_address[1]))
        os.replace(sys.argv[1] + ".tmp", sys.argv[1])
        server.serve_forever()


if __name__ == "__main__":
    main()
