#!/usr/bin/env python3
"""Reads a binary FBX file (node records of version 7.x, every nested list ended by a null
record) and prints, as JSON, its version, its models, animation curve nodes and curves (with
KeyTime and KeyValueFloat) and the object-object connections between them.

Usage: fbxbin.py FILE
"""
import json
import struct
import sys
import zlib

MAGIC = b"Kaydara FBX Binary  \x00\x1a\x00"


class Reader:
    def __init__(self, data):
        self.data = data
        self.version = struct.unpack_from("<I", data, len(MAGIC))[0]
        self.wide = self.version >= 7500
        self.header = 25 if self.wide else 13

    def read_property(self, at):
        code = chr(self.data[at])
        at += 1
        scalars = {"Y": "<h", "C": "<?", "I": "<i", "F": "<f", "D": "<d", "L": "<q"}
        if code in scalars:
            fmt = scalars[code]
            return struct.unpack_from(fmt, self.data, at)[0], at + struct.calcsize(fmt)
        arrays = {"f": "f", "d": "d", "l": "q", "i": "i", "b": "?"}
        if code in arrays:
            count, encoding, length = struct.unpack_from("<III", self.data, at)
            at += 12
            raw = self.data[at:at + length]
            if encoding == 1:
                raw = zlib.decompress(raw)
            elif encoding != 0:
                raise ValueError("unknown array encoding %d" % encoding)
            values = list(struct.unpack("<%d%s" % (count, arrays[code]), raw[:count * struct.calcsize(arrays[code])]))
            return values, at + length
        if code in "SR":
            length = struct.unpack_from("<I", self.data, at)[0]
            at += 4
            raw = self.data[at:at + length]
            return (raw.decode("utf-8", "replace") if code == "S" else raw.hex()), at + length
        raise ValueError("unknown property type %r at %d" % (code, at - 1))

    def read_node(self, at):
        if self.wide:
            end, count, _length = struct.unpack_from("<QQQ", self.data, at)
            at += 24
        else:
            end, count, _length = struct.unpack_from("<III", self.data, at)
            at += 12
        name_length = self.data[at]
        at += 1
        if end == 0:
            return None, at + name_length
        name = self.data[at:at + name_length].decode("ascii", "replace")
        at += name_length
        props = []
        for _ in range(count):
            value, at = self.read_property(at)
            props.append(value)
        children = []
        if at < end:
            # A nested list ends with a null record, as strict readers require.
            while True:
                if at + self.header > end:
                    raise ValueError("the nested list of %s at %d has no null record" % (name, at))
                child, at = self.read_node(at)
                if child is None:
                    break
                children.append(child)
            if at != end:
                raise ValueError("%s ends at %d, its record says %d" % (name, at, end))
        return {"name": name, "props": props, "children": children}, end

    def nodes(self):
        at = len(MAGIC) + 4
        out = []
        while at + self.header <= len(self.data):
            node, at = self.read_node(at)
            if node is None:
                break
            out.append(node)
        return out


def child(node, name):
    for c in node["children"]:
        if c["name"] == name:
            return c
    return None


def object_name(raw):
    # "Name\x00\x01Class"
    return raw.split("\x00\x01")[0]


def summary(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC):
        raise ValueError("%s is not a binary FBX file" % path)
    reader = Reader(data)
    top = reader.nodes()
    result = {"version": reader.version, "models": [], "curveNodes": [], "curves": [], "connections": []}
    for node in top:
        if node["name"] == "FBXHeaderExtension":
            v = child(node, "FBXVersion")
            if v:
                result["FBXVersion"] = v["props"][0]
        if node["name"] == "Objects":
            for o in node["children"]:
                if o["name"] == "Model":
                    result["models"].append({"id": o["props"][0], "name": object_name(o["props"][1]), "type": o["props"][2]})
                elif o["name"] == "AnimationCurveNode":
                    result["curveNodes"].append({"id": o["props"][0], "name": object_name(o["props"][1])})
                elif o["name"] == "AnimationCurve":
                    times = child(o, "KeyTime")
                    values = child(o, "KeyValueFloat")
                    result["curves"].append({"id": o["props"][0],
                                             "KeyTime": times["props"][0] if times else [],
                                             "KeyValueFloat": values["props"][0] if values else []})
        if node["name"] == "Connections":
            for c in node["children"]:
                if c["name"] == "C":
                    result["connections"].append(c["props"][:4])
    return result


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        sys.stdout.write(__doc__)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        json.dump(summary(argv[1]), sys.stdout)
    except (OSError, ValueError, struct.error, zlib.error) as e:
        sys.stderr.write("fbxbin: %s\n" % e)
        return 1
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
