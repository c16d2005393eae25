#!/usr/bin/env python3
"""Writes a package archive (ustar, optionally zstd-compressed) from a JSON
description, byte by byte, so tests can make archives no ordinary tar tool
would: absolute or climbing paths, pax and GNU long-name records, links,
bad magic, data past the end.

Description: {"entries": [...], "compress": true, "record_size": true,
              "trailer": true}
Entry: {"name": str, "type": "0"|"5"|"2"|"x"|"L"|..., "data": str,
        "repeat": [byte, count], "prefix": str, "magic": str,
        "size_field": str, "pax": {key: value}, "gnu_long": str}
"pax" and "gnu_long" emit their extension header before the entry."""
import json
import subprocess
import sys


def header(name, typ, size, prefix="", magic="ustar\x0000", size_field=None, linkname=""):
    h = bytearray(512)
    nb = name.encode()[:100]
    h[0:len(nb)] = nb
    h[100:108] = b"0000644\x00"
    h[108:116] = b"0000000\x00"
    h[116:124] = b"0000000\x00"
    sf = (size_field if size_field is not None else "%011o\x00" % size).encode()[:12]
    h[124:124 + len(sf)] = sf
    h[136:148] = b"00000000000\x00"
    h[156:157] = typ.encode()
    lb = linkname.encode()[:100]
    h[157:157 + len(lb)] = lb
    mb = magic.encode()[:8]
    h[257:257 + len(mb)] = mb
    pb = prefix.encode()[:155]
    h[345:345 + len(pb)] = pb
    h[148:156] = b"        "
    h[148:156] = ("%06o\x00 " % sum(h)).encode()
    return bytes(h)


def pad(data):
    return data + b"\x00" * ((512 - len(data) % 512) % 512)


def pax_records(d):
    out = b""
    for k, v in d.items():
        body = (" %s=%s\n" % (k, v)).encode()
        n = len(body) + 1
        while len(str(n)) + len(body) != n:
            n = len(str(n)) + len(body)
        out += str(n).encode() + body
    return out


def build(desc):
    out = b""
    for e in desc["entries"]:
        data = e.get("data", "").encode()
        if "repeat" in e:
            data = bytes([e["repeat"][0]]) * e["repeat"][1]
        if "pax" in e or "pax_raw" in e:
            recs = e["pax_raw"].encode() if "pax_raw" in e else pax_records(e["pax"])
            out += header("PaxHeaders/x", "x", len(recs)) + pad(recs)
        if "gnu_long" in e:
            ln = e["gnu_long"].encode() + b"\x00"
            out += header("././@LongLink", "L", len(ln), magic="ustar  \x00") + pad(ln)
        typ = e.get("type", "0")
        size = len(data) if typ in ("0", "x", "L") else 0
        out += header(e["name"], typ, size, e.get("prefix", ""), e.get("magic", "ustar\x0000"),
                      e.get("size_field"), e.get("linkname", ""))
        if typ in ("0", "x", "L"):
            out += data if e.get("short_data") else pad(data)
    if desc.get("trailer", True):
        out += b"\x00" * 1024
    return out


def main():
    out_path, desc_path = sys.argv[1], sys.argv[2]
    with open(desc_path) as f:
        desc = json.load(f)
    data = build(desc)
    if desc.get("compress", True):
        cmd = ["zstd", "-q", "-c", "-3"]
        if not desc.get("record_size", True):
            # Streamed input: the frame records no content size.
            data = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=True).stdout
        else:
            tmp = out_path + ".raw"
            with open(tmp, "wb") as f:
                f.write(data)
            data = subprocess.run(cmd + [tmp], stdout=subprocess.PIPE, check=True).stdout
            import os
            os.unlink(tmp)
    with open(out_path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
