#!/usr/bin/env python3
"""A client of the data server, written from external/streamrelay/README.md alone.

Usage:
  dataserver_client.py frames PORT [--host H] [--count N] [--out FILE]
      reads N frames from the data pipe; one JSON line per frame on standard output
      ({"kind": "bvh"|"calc", "length": bytes, "count": values}); --out keeps the raw bytes.
  dataserver_client.py command PORT CMD[:VALUE] ... [--host H]
      sends each request on one connection and prints one JSON line per reply
      ({"command", "result", "length", "payload" (hex)}).
Exit status 0 when every frame and reply was well formed.
"""
import argparse
import json
import socket
import struct
import sys
import time

HEADER = struct.Struct("<4sHII2s")  # magic, command, length, result, zero
CALC_COUNT = 946
DEADLINE = time.time() + 60


def fail(msg):
    print("FAIL: " + msg, flush=True)
    sys.exit(1)


def connect(host, port):
    while True:
        try:
            return socket.create_connection((host, port), timeout=30)
        except OSError as e:
            if time.time() > DEADLINE:
                fail("cannot connect to %s:%d: %s" % (host, port, e))
            time.sleep(0.1)


def read_exactly(s, n):
    buf = b""
    while len(buf) < n:
        if time.time() > DEADLINE:
            fail("timed out")
        part = s.recv(n - len(buf))
        if not part:
            fail("connection closed after %d of %d bytes" % (len(buf), n))
        buf += part
    return buf


def run_frames(a):
    s = connect(a.host, a.port)
    out = open(a.out, "wb") if a.out else None
    for _ in range(a.count):
        head = read_exactly(s, 64)
        (version,) = struct.unpack_from("<I", head, 2)
        if version not in (0x01000003, 0x01010000):
            fail("layout version %#x" % version)
        (count32,) = struct.unpack_from("<I", head, 6)
        if count32 == CALC_COUNT:
            kind, count = "calc", CALC_COUNT
        else:
            kind, count = "bvh", struct.unpack_from("<H", head, 6)[0]
        body = read_exactly(s, 4 * count)
        if out:
            out.write(head + body)
        print(json.dumps({"kind": kind, "length": 64 + 4 * count, "count": count}), flush=True)
    if out:
        out.close()
    s.close()


def run_command(a):
    s = connect(a.host, a.port)
    for item in a.requests:
        cmd, _, value = item.partition(":")
        cmd, value = int(cmd), int(value or 0)
        s.sendall(HEADER.pack(b"BDSC", cmd, 4, 0, b"\0\0") + struct.pack("<i", value))
        magic, rcmd, length, result, zero = HEADER.unpack(read_exactly(s, HEADER.size))
        if magic != b"BDSC" or rcmd != cmd or zero != b"\0\0":
            fail("bad reply header %r" % ((magic, rcmd, zero),))
        if length > 65536:
            fail("reply length %d" % length)
        payload = read_exactly(s, length)
        (result,) = struct.unpack("<i", struct.pack("<I", result))
        print(json.dumps({"command": cmd, "result": result, "length": length, "payload": payload.hex()}),
              flush=True)
    s.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="mode", required=True)
    f = sub.add_parser("frames")
    f.add_argument("port", type=int)
    f.add_argument("--host", default="127.0.0.1")
    f.add_argument("--count", type=int, default=10)
    f.add_argument("--out")
    c = sub.add_parser("command")
    c.add_argument("port", type=int)
    c.add_argument("requests", nargs="+")
    c.add_argument("--host", default="127.0.0.1")
    a = p.parse_args()
    run_frames(a) if a.mode == "frames" else run_command(a)


if __name__ == "__main__":
    main()
