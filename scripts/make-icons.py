#!/usr/bin/env python3
"""Draws every icon file of icons/ from the one drawing icons/vestrano.svg.

    python3 scripts/make-icons.py

Writes 32x32.png, 128x128.png, 128x128@2x.png (256 pixels), icon.ico (the
Windows icon group: 32, 16, 24, 48, 64 and 256 pixels, in that order, each
stored as PNG) and icon.icns (the macOS icon family). Run it again after
changing the drawing and commit what it wrote; the build and the install
step use the committed files. Needs rsvg-convert (Debian's librsvg2-bin).
"""
import struct
import subprocess
import sys
from pathlib import Path

ICONS = Path(__file__).resolve().parent.parent / "icons"
SOURCE = ICONS / "vestrano.svg"


def render(size: int) -> bytes:
    """The drawing as a PNG of size x size pixels."""
    return subprocess.run(
        ["rsvg-convert", "--width", str(size), "--height", str(size), "--keep-aspect-ratio", str(SOURCE)],
        check=True, capture_output=True).stdout


def png_size(png: bytes) -> tuple[int, int]:
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[12:16] == b"IHDR", "not a PNG"
    return struct.unpack(">II", png[16:24])


def ico(images: list[bytes]) -> bytes:
    """An ICO file whose entries are PNG images (allowed since Windows Vista)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory, data = b"", b""
    for png in images:
        width, height = png_size(png)
        # 256 is written as 0 in the one-byte size fields.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + directory + data


def icns(entries: list[tuple[bytes, bytes]]) -> bytes:
    """An ICNS file of PNG entries: (four-letter type, PNG bytes)."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main() -> int:
    sizes = {s: render(s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    for size, png in sizes.items():
        assert png_size(png) == (size, size), f"rsvg-convert drew {png_size(png)} for {size}"
    (ICONS / "32x32.png").write_bytes(sizes[32])
    (ICONS / "128x128.png").write_bytes(sizes[128])
    (ICONS / "128x128@2x.png").write_bytes(sizes[256])
    (ICONS / "icon.ico").write_bytes(ico([sizes[s] for s in (32, 16, 24, 48, 64, 256)]))
    (ICONS / "icon.icns").write_bytes(icns([
        (b"icp4", sizes[16]), (b"icp5", sizes[32]), (b"icp6", sizes[64]), (b"ic07", sizes[128]),
        (b"ic08", sizes[256]), (b"ic09", sizes[512]), (b"ic11", sizes[32]), (b"ic12", sizes[64]),
        (b"ic13", sizes[256]), (b"ic14", sizes[512])]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
