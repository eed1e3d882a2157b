#!/usr/bin/env python3
"""A small SMTP server on 127.0.0.1 for tests, on the standard library only.

Speaks EHLO/HELO, STARTTLS, AUTH PLAIN and LOGIN (against the given credentials), MAIL,
RCPT, DATA, RSET, NOOP and QUIT. Every message is stored as <n>.eml in the output folder
and every session as <n>.json: {"tls": bool, "mechanism": str, "user": str,
"authenticated": bool, "commands": [...], "message": file or null}. The password never
goes into a record.

Modes: normal, no-starttls (STARTTLS not offered), deny-auth (every login refused),
reject-data (DATA refused with 554), close-after-data (connection closed after the
message, no reply), silent-after-data (takes the message, then neither confirms nor
closes), stall (greets, then answers nothing), garbage (answers the first command with
noise and hangs up).

Prints "PORT <n>" once listening. Exits after --lifetime seconds.
"""
import argparse
import base64
import json
import os
import socket
import ssl
import sys
import threading
import time

lock = threading.Lock()
counter = [0]


def next_index():
    with lock:
        counter[0] += 1
        return counter[0]


class Session:
    def __init__(self, conn, args, ctx):
        self.conn = conn
        self.args = args
        self.ctx = ctx
        self.tls = False
        self.record = {"tls": False, "mechanism": "", "user": "", "authenticated": False,
                       "commands": [], "message": None}
        self.rfile = conn.makefile("rb")
        self.index = next_index()

    def send(self, line):
        self.conn.sendall(line.encode() + b"\r\n")

    def readline(self):
        line = self.rfile.readline(1 << 20)
        if not line or not line.endswith(b"\n"):
            return None
        return line.rstrip(b"\r\n").decode("utf-8", "replace")

    def save(self):
        path = os.path.join(self.args.out, "%d.json" % self.index)
        with open(path + ".tmp", "w") as f:
            json.dump(self.record, f)
        os.replace(path + ".tmp", path)

    def check(self, user, password):
        return user == self.args.user and password == self.args.password

    def auth(self, parts):
        mech = parts[1].upper() if len(parts) > 1 else ""
        self.record["mechanism"] = mech
        user = password = None
        if mech == "PLAIN":
            data = parts[2] if len(parts) > 2 else None
            if data is None:
                self.send("334 ")
                data = self.readline()
            try:
                fields = base64.b64decode(data).split(b"\0")
                user, password = fields[1].decode(), fields[2].decode()
            except Exception:
                self.send("501 bad credentials")
                return
        elif mech == "LOGIN":
            self.send("334 " + base64.b64encode(b"Username:").decode())
            user = base64.b64decode(self.readline() or "").decode("utf-8", "replace")
            self.send("334 " + base64.b64encode(b"Password:").decode())
            password = base64.b64decode(self.readline() or "").decode("utf-8", "replace")
        else:
            self.send("504 unknown mechanism")
            return
        self.record["user"] = user
        if self.args.mode != "deny-auth" and self.check(user, password):
            self.record["authenticated"] = True
            self.send("235 2.7.0 accepted")
        else:
            self.send("535 5.7.8 credentials invalid")

    def run(self):
        mode = self.args.mode
        self.send("220 sink ready")
        if mode == "stall":
            time.sleep(self.args.lifetime)
            return
        while True:
            line = self.readline()
            if line is None:
                return
            if mode == "garbage":
                # Noise where a reply belongs, then the line goes dead.
                self.conn.sendall(b"\x00\xff??? garbage\r\n9999-\r\n\xfe\xfd" * 3)
                return
            parts = line.split(" ")
            verb = parts[0].upper()
            self.record["commands"].append(verb if verb != "AUTH" else "AUTH " + (parts[1].upper() if len(parts) > 1 else ""))
            self.save()
            if verb in ("EHLO", "HELO"):
                lines = ["250-sink"]
                if self.ctx and not self.tls and mode != "no-starttls":
                    lines.append("250-STARTTLS")
                lines.append("250-AUTH PLAIN LOGIN")
                lines.append("250 8BITMIME")
                for l in lines:
                    self.send(l)
            elif verb == "STARTTLS" and self.ctx and not self.tls and mode != "no-starttls":
                self.send("220 go ahead")
                try:
                    self.conn = self.ctx.wrap_socket(self.conn, server_side=True)
                except (ssl.SSLError, OSError):
                    self.save()
                    return
                self.tls = True
                self.record["tls"] = True
                self.rfile = self.conn.makefile("rb")
            elif verb == "AUTH":
                self.auth(parts)
            elif verb == "MAIL":
                self.send("250 ok")
            elif verb == "RCPT":
                self.send("250 ok")
            elif verb == "DATA":
                if mode == "reject-data":
                    self.send("554 5.6.0 refused")
                    continue
                self.send("354 end with .")
                body = []
                while True:
                    l = self.readline()
                    if l is None:
                        return
                    if l == ".":
                        break
                    body.append(l[1:] if l.startswith("..") else l)
                name = "%d.eml" % self.index
                with open(os.path.join(self.args.out, name), "w", newline="") as f:
                    f.write("\r\n".join(body) + "\r\n")
                self.record["message"] = name
                self.save()
                if mode == "close-after-data":
                    return
                if mode == "silent-after-data":
                    time.sleep(self.args.lifetime)
                    return
                self.send("250 queued")
            elif verb == "QUIT":
                self.send("221 bye")
                return
            elif verb in ("RSET", "NOOP"):
                self.send("250 ok")
            else:
                self.send("502 not implemented")


def serve(conn, args, ctx):
    s = Session(conn, args, ctx)
    try:
        s.run()
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        s.save()
        try:
            s.conn.close()
        except OSError:
            pass


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default 0: any free one)")
    p.add_argument("--out", required=True, help="folder for the messages and session records")
    p.add_argument("--user", default="", help="the user AUTH accepts")
    p.add_argument("--password", default="", help="the password AUTH accepts")
    p.add_argument("--cert", help="certificate (PEM) for STARTTLS; with --key")
    p.add_argument("--key", help="private key (PEM) for STARTTLS")
    p.add_argument("--mode", default="normal",
                   choices=["normal", "no-starttls", "deny-auth", "reject-data", "close-after-data",
                            "silent-after-data", "stall", "garbage"], help="how the server behaves (default normal)")
    p.add_argument("--lifetime", type=float, default=300, help="seconds before it exits (default 300)")
    args = p.parse_args()
    ctx = None
    if args.cert and args.key:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    srv.listen(16)
    srv.settimeout(0.5)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    end = time.monotonic() + args.lifetime
    while time.monotonic() < end:
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            continue
        conn.settimeout(args.lifetime)
        threading.Thread(target=serve, args=(conn, args, ctx), daemon=True).start()
    srv.close()


if __name__ == "__main__":
    sys.exit(main())
