#!/usr/bin/env python3
"""A plain TCP server for the client socket tests (not Qt). It prints its
port, takes one connection and plays one behaviour:
  answer   read the request to its end, answer "reply:<request>" and close
  pieces   read the request, answer in three pieces 150 ms apart, close
  open     read the request, answer, keep the connection open
  silent   read the request, never answer, keep the connection open
  reset    read the request, send a part, then reset the connection
  size     read the request, answer with its length and last 8 bytes, close
  flood    answer without end (more than any sane reply)
"""
import socket
import struct
import sys
import time

mode = sys.argv[1]
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()


def read_all():
    data = b""
    while True:
        part = conn.recv(65536)
        if not part:
            return data
        data += part


try:
    if mode == "flood":
        block = b"x" * 65536
        while True:
            conn.sendall(block)
    else:
        req = read_all()
        if mode == "answer":
            conn.sendall(b"reply:" + req)
            conn.close()
        elif mode == "pieces":
            for piece in (b"one,", b"two,", b"three"):
                conn.sendall(piece)
                time.sleep(0.15)
            conn.close()
        elif mode == "open":
            conn.sendall(b"reply:" + req)
            time.sleep(30)
        elif mode == "silent":
            time.sleep(30)
        elif mode == "reset":
            conn.sendall(b"partial")
            time.sleep(0.1)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        elif mode == "size":
            conn.sendall(b"%d:" % len(req) + req[-8:])
            conn.close()
except (BrokenPipeError, ConnectionResetError):
    pass
