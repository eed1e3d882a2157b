#!/usr/bin/env python3
"""Test peers of the live broadcast channels, written from the wire formats alone.

Usage: streamclient.py MODE PORT [OPTIONS]; exit status 0 when every check passed.
Modes: bvhtext, calctext, binary, plug, udpbinary, action; for load runs on the plug-in
channel: flood (requests as fast as the channel takes them, nothing read) and watch (counts
frames and the longest gap between two until the count given on standard input came).
"""
import argparse
import gzip
import select
import socket
import struct
import sys
import time

DEADLINE = time.time() + 60


def fail(msg):
    print("FAIL: " + msg, flush=True)
    sys.exit(1)


def connect(port):
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            return s
        except OSError:
            if time.time() > DEADLINE:
                fail("cannot connect to %d" % port)
            time.sleep(0.1)


def recv_some(s):
    data = s.recv(65536)
    if not data:
        fail("connection closed")
    if time.time() > DEADLINE:
        fail("timed out")
    return data


def run_bvhtext(a):
    s = connect(a.port)
    buf = b""
    lines = []
    while len(lines) < a.frames + 1:
        buf += recv_some(s)
        *done, buf = buf.split(b"||")
        lines += done
    for line in lines[1:]:  # the first may have started before us
        parts = line.split()
        if parts[0] != b"0" or parts[1] != b"Char00":
            fail("bad prefix %r" % line[:40])
        if len(parts) - 2 != a.values:
            fail("%d values, expected %d" % (len(parts) - 2, a.values))
        for p in parts[2:]:
            if b"." not in p or len(p.split(b".")[1]) != 2:
                fail("value %r is not %%.2f" % p)


def run_calctext(a):
    s = connect(a.port)
    buf = b""
    lines = []
    while len(lines) < a.frames + 1:
        buf += recv_some(s)
        *done, buf = buf.split(b"\n")
        lines += done
    for line in lines[1:]:
        parts = line.split()
        if len(parts) != a.values:
            fail("%d calculation values, expected %d" % (len(parts), a.values))
        if not line.endswith(b" "):
            fail("a value is not followed by a space")


def parse_header(h):
    version = struct.unpack_from("<I", h, 2)[0]
    if version == 0x01010000:
        count = struct.unpack_from("<H", h, 6)[0]
        index = struct.unpack_from("<i", h, 10)[0]
        name = h[14:46].split(b"\0")[0]
    elif version == 0x01000003:
        count = struct.unpack_from("<I", h, 6)[0]
        index = struct.unpack_from("<i", h, 18)[0]
        name = h[22:54].split(b"\0")[0]
    else:
        fail("unknown layout %08x" % version)
    return version, count, index, name


def check_frame(frame, a):
    version, count, index, name = parse_header(frame[:64])
    if a.layout and version != int(a.layout, 16):
        fail("layout %08x, expected %s" % (version, a.layout))
    if len(frame) != 64 + 4 * count:
        fail("frame of %d bytes for count %d" % (len(frame), count))
    if a.values and count != a.values:
        fail("count %d, expected %d" % (count, a.values))
    return count


def run_binary(a):
    s = connect(a.port)
    buf = b""
    got = 0
    while got < a.frames:
        buf += recv_some(s)
        while len(buf) >= 64:
            _, count, _, _ = parse_header(buf[:64])
            n = 64 + 4 * count
            if len(buf) < n:
                break
            check_frame(buf[:n], a)
            buf = buf[n:]
            got += 1


def run_udpbinary(a):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", a.port))
    s.settimeout(30)
    for _ in range(a.frames):
        try:
            d, _ = s.recvfrom(65536)
        except socket.timeout:
            fail("no datagram")
        check_frame(d, a)  # one whole frame per datagram


def run_action(a):
    s = connect(a.port)
    buf = b""
    while a.text.encode() not in buf:
        buf += recv_some(s)


# --- the plug-in protocol -------------------------------------------------------------

def plug_module(path):
    sys.path.insert(0, path)
    import VEXO_PLUG_MESSAGE_pb2 as pb  # noqa: E402  (generated in the build tree)
    return pb


def frame_out(marker, msg):
    body = msg.SerializeToString() if marker == b"AAAA" else gzip.compress(msg.SerializePartialToString())
    return marker + struct.pack("<i", len(body)) + body


class PlugReader:
    def __init__(self, sock, pb):
        self.s, self.pb, self.buf = sock, pb, b""

    def next(self):
        while True:
            if len(self.buf) >= 8:
                marker, size = self.buf[:4], struct.unpack_from("<i", self.buf, 4)[0]
                if len(self.buf) >= 8 + size:
                    body, self.buf = self.buf[8:8 + size], self.buf[8 + size:]
                    if marker == b"CCCC":
                        body = gzip.decompress(body)
                    elif marker != b"AAAA":
                        fail("marker %r" % marker)
                    m = self.pb.VEXO_PLUGIN_MESSAGE()
                    m.ParseFromString(body)
                    return marker, m
            self.buf += recv_some(self.s)


def count_joints(j):
    return 1 + sum(count_joints(c) for c in j.ChildJoin)


def run_plug(a):
    pb = plug_module(a.pb)
    M, C = pb.VEXO_PLUGIN_MESSAGE, pb.COMMAND
    s = connect(a.port)
    r = PlugReader(s, pb)
    marker, m = r.next()
    if marker != b"CCCC" or m.Message != M.COMMAND or m.Command.CmdType != C.Notify_ActorsList:
        fail("first frame is not a CCCC actor list")
    if dict(m.Command.ActorsList.Map) != {a.actor: "Char00"}:
        fail("actor list %r" % dict(m.Command.ActorsList.Map))
    # a frame carries the actor's tag
    while True:
        marker, m = r.next()
        if m.Message == M.FRAME_DATA:
            break
    if m.Frame.ActorTag != a.actor or m.Frame.ActorName != "Char00":
        fail("frame tag %d name %r" % (m.Frame.ActorTag, m.Frame.ActorName))
    # each query in both framings, answered in CCCC
    for marker in (b"AAAA", b"CCCC"):
        for ctype in (C.Command_Query_ActorList, C.Command_Query_BVH_Header):
            q = M(Message=M.COMMAND)
            q.Command.CmdType = ctype
            s.sendall(frame_out(marker, q))
            while True:
                am, m = r.next()
                if m.Message != M.FRAME_DATA:
                    break
            if am != b"CCCC":
                fail("answer framed %r" % am)
            if ctype == C.Command_Query_ActorList:
                if m.Command.CmdType != C.Notify_ActorsList:
                    fail("no list answer")
            else:
                if m.Message != M.HEADER_DATA or m.Header.RootJoin.joinName != "Hips":
                    fail("no header answer")
                if count_joints(m.Header.RootJoin) != 59:
                    fail("%d joints" % count_joints(m.Header.RootJoin))
    # zero-out from 127.0.0.1: the root's horizontal position goes to about 0
    z = M(Message=M.COMMAND)
    z.Command.CmdType = C.Command_ZeroOutActor
    z.Command.ActorTag = a.actor
    s.sendall(frame_out(b"CCCC", z))
    for _ in range(2000):
        _, m = r.next()
        if m.Message == M.FRAME_DATA and abs(m.Frame.MotionData[0]) < 0.01 and abs(m.Frame.MotionData[2]) < 0.01:
            return
    fail("root position not zeroed")


def varint(v):
    out = b""
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def command(ctype, tag=None):
    """VEXO_PLUGIN_MESSAGE{Message: COMMAND, Command{CmdType, ActorTag}} by hand."""
    cmd = b"\x08" + varint(ctype) + (b"\x10" + varint(tag) if tag is not None else b"")
    return b"\x08\x00" + b"\x22" + varint(len(cmd)) + cmd


def framed(marker, body):
    if marker == b"CCCC":
        body = gzip.compress(body)
    return marker + struct.pack("<i", len(body)) + body


def run_flood(a):
    # Header questions (the current actor's and an id's), actor-list questions, in both
    # framings, sent as fast as the channel takes them; answers are never read.
    one = (framed(b"AAAA", command(6)) + framed(b"CCCC", command(6, a.actor)) + framed(b"AAAA", command(7)) +
           framed(b"CCCC", command(7)))
    batch = memoryview(one * 4000)
    s = connect(a.port)
    s.setblocking(False)
    print("flooding", flush=True)
    end = time.time() + a.seconds
    at, sent = 0, 0
    while time.time() < end:
        _, writable, _ = select.select([], [s], [], 0.2)
        if not writable:
            continue
        try:
            n = s.send(batch[at:])
        except BlockingIOError:
            continue
        except OSError as e:
            fail("flood connection lost: %s" % e)
        sent += n
        at = (at + n) % len(batch)
    s.close()
    print("sent %d requests" % (sent // len(one) * 4), flush=True)


def run_watch(a):
    # Every frame of the channel: how many, and the longest time between two of them. A
    # number on standard input is the count to wait for; then the results are printed.
    s = connect(a.port)
    buf, frames, last, longest, greeted = b"", 0, None, 0.0, False
    deadline = time.time() + a.seconds
    expected, line, inputs = None, b"", [s, sys.stdin]
    while expected is None or frames < expected:
        if time.time() > deadline:
            break
        ready, _, _ = select.select(inputs, [], [], 0.2)
        if sys.stdin in ready:
            chunk = sys.stdin.buffer.read1(64)
            if not chunk:
                inputs = [s]  # no count will come
            line += chunk
            if b"\n" in line:
                expected = int(line.split(b"\n")[0])
                deadline = min(deadline, time.time() + 60)
        if s not in ready:
            continue
        data = s.recv(262144)
        if not data:
            fail("connection closed after %d frames" % frames)
        buf += data
        while len(buf) >= 8:
            marker, size = buf[:4], struct.unpack_from("<i", buf, 4)[0]
            if marker not in (b"AAAA", b"CCCC") or size < 0:
                fail("bad frame marker %r" % marker)
            if len(buf) < 8 + size:
                break
            body, buf = buf[8:8 + size], buf[8 + size:]
            if marker == b"CCCC":
                body = gzip.decompress(body)
            if not greeted:
                greeted = True
                print("connected", flush=True)
            if body[:2] == b"\x08\x02":  # Message: FRAME_DATA
                t = time.time()
                if last is not None:
                    longest = max(longest, t - last)
                last = t
                frames += 1
    print("frames %d maxgap %d" % (frames, int(longest * 1000)), flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("mode", help="bvhtext, calctext, binary, udpbinary, action, plug, flood or watch")
    p.add_argument("port", type=int, help="the channel's port on 127.0.0.1")
    p.add_argument("--frames", type=int, default=20, help="frames to read and check (default 20)")
    p.add_argument("--values", type=int, default=0, help="values each frame must carry (text modes: exactly; binary: 0 is any)")
    p.add_argument("--layout", default="", help="the binary header's layout word a frame must carry (hex)")
    p.add_argument("--text", default="", help="action: the text to wait for")
    p.add_argument("--actor", type=int, default=5, help="plug: the actor tag expected and asked for (default 5)")
    p.add_argument("--pb", default="", help="plug: the folder of the generated VEXO_PLUG_MESSAGE_pb2 module")
    p.add_argument("--seconds", type=float, default=60, help="flood and watch: how long to run (default 60)")
    a = p.parse_args()
    global DEADLINE
    DEADLINE = time.time() + max(60, a.seconds + 60)
    {"bvhtext": run_bvhtext, "calctext": run_calctext, "binary": run_binary, "udpbinary": run_udpbinary,
     "action": run_action, "plug": run_plug, "flood": run_flood, "watch": run_watch}[a.mode](a)
    print("OK", flush=True)


if __name__ == "__main__":
    main()
