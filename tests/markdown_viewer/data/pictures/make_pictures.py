#!/usr/bin/env python3
# Writes the solid pictures of pictures.md: each a PNG of its own colour,
# made with zlib and struct so the viewer's decoder meets a file it did not
# write. Run from this folder; the PNGs are kept beside the document.
import struct
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def solid_png(path, width, height, rgb):
    rows = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) +
                chunk(b'IEND', b''))


solid_png('heading.png', 64, 40, (208, 48, 48))
solid_png('tight.png', 40, 24, (30, 170, 60))
solid_png('loose.png', 40, 24, (40, 70, 220))
solid_png('cell.png', 40, 24, (240, 150, 20))
