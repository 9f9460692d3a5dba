#!/usr/bin/python3
"""A loopback HTTP or HTTPS server for the HTTP client's tests.

  http_test_server.py [--tls CERTIFICATE KEY] [--host ADDRESS]

Listens on 127.0.0.1 (or the loopback address given) at a port the system
picks and prints "port N". Then it
reads commands from standard input, one JSON object a line, and answers each
with one line:

  {"op": "route", "path": "/a", "reply": {...}}  lays out the reply to a path
                                                  ("*" for any other); "ok"
  {"op": "requests"}                              "requests" and the bytes of
                                                  every request so far, hex,
                                                  in the order they arrived
  {"op": "connections"}                           "connections N": how many
                                                  connections were accepted,
                                                  requests or not

It stops at the end of standard input. A reply is one of:

  {"status": 200, "reason": "OK", "headers": [["Name", "value"]],
   "body": "text" | "body_hex": "..." | "body_repeat": [byte, count] | "echo": true,
   "encoding": "gzip" | "deflate"}       Content-Length added; the body
                                          compressed by the encoding, whose
                                          Content-Encoding is added too
  {"raw_hex": "..."}                      these bytes as they are
  {"silent": seconds}                     nothing, the connection held open
  {"trickle": [interval, seconds]}        a 200 without length, then one byte
                                          an interval
  {"gzip_zeros": count}                   that many zero bytes, gzip-encoded,
                                          streamed without a length
  {"by_body": [[body_hex, reply], ...]}   the reply of the first entry whose
                                          bytes are the request's body; 404
                                          when none is

Every reply closes its connection. A path with no reply laid out gets 404.
"""

import json
import socket
import socketserver
import ssl
import sys
import threading
import time
import zlib

routes = {}
recorded = []
connections = 0
lock = threading.Lock()
tls_context = None

MAX_HEADER_BYTES = 1 << 20
NOT_FOUND = {"status": 404, "reason": "Not Found"}


def read_request(sock):
    """The request's bytes: the header block and a body of its Content-Length."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk or len(data) > MAX_HEADER_BYTES:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def body_of(reply, request):
    if "body_hex" in reply:
        return bytes.fromhex(reply["body_hex"])
    if "body_repeat" in reply:
        value, count = reply["body_repeat"]
        return bytes([value]) * count
    if reply.get("echo"):
        return request.partition(b"\r\n\r\n")[2]
    return reply.get("body", "").encode()


def encoded(body, encoding):
    if encoding == "gzip":
        compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    elif encoding == "deflate":
        compressor = zlib.compressobj(9, zlib.DEFLATED, 15)
    else:
        return body
    return compressor.compress(body) + compressor.flush()


def head_bytes(status, reason, headers):
    lines = ["HTTP/1.1 %d %s" % (status, reason)]
    lines += ["%s: %s" % (name, value) for name, value in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def send_reply(sock, reply, request):
    if "raw_hex" in reply:
        sock.sendall(bytes.fromhex(reply["raw_hex"]))
    elif "silent" in reply:
        sock.settimeout(reply["silent"])
        try:
            while sock.recv(65536):
                pass
        except OSError:
            pass
    elif "trickle" in reply:
        interval, seconds = reply["trickle"]
        sock.sendall(head_bytes(200, "OK", [("Connection", "close")]))
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            sock.sendall(b"x")
            time.sleep(interval)
    elif "gzip_zeros" in reply:
        sock.sendall(head_bytes(200, "OK", [("Content-Encoding", "gzip"), ("Connection", "close")]))
        compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
        zeros = bytes(1 << 20)
        left = reply["gzip_zeros"]
        while left > 0:
            piece = compressor.compress(zeros[: min(left, len(zeros))])
            left -= min(left, len(zeros))
            if piece:
                sock.sendall(piece)
        sock.sendall(compressor.flush())
    else:
        body = encoded(body_of(reply, request), reply.get("encoding"))
        headers = [tuple(pair) for pair in reply.get("headers", [])]
        if reply.get("encoding"):
            headers.append(("Content-Encoding", reply["encoding"]))
        headers += [("Content-Length", str(len(body))), ("Connection", "close")]
        sock.sendall(head_bytes(reply.get("status", 200), reply.get("reason", "OK"), headers) + body)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        global connections
        with lock:
            connections += 1
        sock = self.request
        sock.settimeout(60)
        if tls_context:
            sock = tls_context.wrap_socket(sock, server_side=True)
        request = read_request(sock)
        if request is None:
            return
        target = request.split(b"\r\n", 1)[0].split(b" ")
        path = target[1].decode("latin-1") if len(target) > 1 else ""
        with lock:
            recorded.append(request)
            reply = routes.get(path, routes.get("*", NOT_FOUND))
        if "by_body" in reply:
            body = request.partition(b"\r\n\r\n")[2]
            reply = next((entry for key, entry in reply["by_body"] if bytes.fromhex(key) == body), NOT_FOUND)
        send_reply(sock, reply, request)
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    # The concurrency test opens 32 connections at once; the default backlog
    # of 5 made the kernel drop some of them.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # A client that hangs up or refuses the certificate is what several tests do.
        pass


def main():
    global tls_context
    arguments = sys.argv[1:]
    host = "127.0.0.1"
    while arguments:
        if arguments[0] == "--tls" and len(arguments) >= 3:
            tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls_context.load_cert_chain(arguments[1], arguments[2])
            arguments = arguments[3:]
        elif arguments[0] == "--host" and len(arguments) >= 2:
            host = arguments[1]
            arguments = arguments[2:]
        else:
            sys.exit("unknown argument " + arguments[0])
    server = Server((host, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    for line in sys.stdin:
        command = json.loads(line)
        if command["op"] == "route":
            with lock:
                routes[command["path"]] = command["reply"]
            print("ok", flush=True)
        elif command["op"] == "requests":
            with lock:
                listing = " ".join(request.hex() for request in recorded)
            print(("requests " + listing).rstrip(), flush=True)
        elif command["op"] == "connections":
            with lock:
                count = connections
            print("connections %d" % count, flush=True)
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
