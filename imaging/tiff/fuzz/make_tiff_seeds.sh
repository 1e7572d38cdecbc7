#!/usr/bin/env bash
# Makes the seed corpora of the tiff_read, exif_read and lzw_decode fuzz
# targets with outside writers: small pages from tiffcp in every compression
# the readers decode (both byte orders, FillOrder 2, three pages, tiles), Exif
# files from exiftool, and LZW streams of libtiff and of Pillow's GIF writer.
# Usage: make_tiff_seeds.sh [top folder of the corpora]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$top/tests/fuzz}
mkdir -p "$out/tiff_read" "$out/exif_read" "$out/lzw_decode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3

$py - "$work" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
def page(w, h, mode):
    im = Image.new(mode, (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            v = (x * 37 + y * 11) % 256 if (x // 3 + y // 2) % 3 else 20
            px[x, y] = (v, 255 - v, (v * 3) % 256) if mode == "RGB" else (v if mode == "L" else v > 128)
    return im
page(24, 16, "L").save(f"{d}/gray.pgm")
page(24, 16, "RGB").save(f"{d}/rgb.ppm")
page(40, 12, "1").save(f"{d}/bilevel.pbm")
page(30, 10, "P").save(f"{d}/palette.gif")
page(12, 8, "RGB").save(f"{d}/thumb.ppm")
PY

convert "$work/gray.pgm" "$work/gray.tif"
convert "$work/rgb.ppm" "$work/rgb.tif"
convert "$work/bilevel.pbm" "$work/bilevel.tif"
convert "$work/palette.gif" "$work/palette.tif"

# tiff_read: the first byte picks the page (low bits) and the level (bit 2).
seed() { # name control-byte file
  { printf "\\x$(printf %02x "$2")"; cat "$3"; } > "$out/tiff_read/$1.bin"
}
n=0
for src in gray rgb palette; do
  for c in none packbits lzw lzw:2; do
    tiffcp -c "$c" -r 5 "$work/$src.tif" "$work/t.tif"
    seed "${src}_${c/:/_}" $(( (n % 2) * 4 + 1 )) "$work/t.tif"; n=$((n + 1))
  done
done
for c in jpeg jpeg:r; do
  tiffcp -c "$c" -r 16 "$work/rgb.tif" "$work/t.tif"
  seed "rgb_${c/:/_}" 5 "$work/t.tif"
done
for c in g3 g3:2d g3:fill g4; do
  tiffcp -c "$c" "$work/bilevel.tif" "$work/t.tif"
  seed "bilevel_${c/:/_}" 5 "$work/t.tif"
done
tiffcp -c lzw -B "$work/gray.tif" "$work/t.tif"; seed gray_lzw_mm 5 "$work/t.tif"
tiffcp -c g4 -f lsb2msb "$work/bilevel.tif" "$work/t.tif"; seed bilevel_g4_lsb 1 "$work/t.tif"
tiffcp -c none -t -w 16 -l 16 "$work/gray.tif" "$work/t.tif"; seed gray_tiled 5 "$work/t.tif"
tiffcp -c lzw "$work/gray.tif" "$work/rgb.tif" "$work/bilevel.tif" "$work/t.tif"
seed three_pages_whole 4 "$work/t.tif"
seed three_pages_third 7 "$work/t.tif"
convert "$work/gray.pgm" -depth 16 -endian MSB "$work/t.tif"; seed gray16_mm 5 "$work/t.tif"

# exif_read: exiftool's JPEG (no JFIF, GPS, thumbnail) and TIFF files.
cjpeg -quality 80 "$work/rgb.ppm" > "$work/base.jpg"
cjpeg "$work/thumb.ppm" > "$work/thumb.jpg"
for order in MM II; do
  cp "$work/base.jpg" "$work/e.jpg"
  exiftool -q -overwrite_original -JFIF:all= -ExifByteOrder=$order -XResolution=300 \
    -YResolution=300 -ResolutionUnit=inches -GPSLatitude=35.5 -GPSLatitudeRef=N \
    "-ThumbnailImage<=$work/thumb.jpg" -DateTimeOriginal="2024:01:02 03:04:05" \
    -ShutterSpeedValue=0.01 "$work/e.jpg"
  cp "$work/e.jpg" "$out/exif_read/exif_$order.jpg"
done
cp "$work/gray.tif" "$work/e.tif"
exiftool -q -overwrite_original "-ExposureProgram#=2" -GPSLatitude=1 -GPSLatitudeRef=S "$work/e.tif"
cp "$work/e.tif" "$out/exif_read/exif.tif"

# lzw_decode: control byte (flavour, bit order, code size - 1, skip), line
# size, then the codes.
$py - "$work" "$out/lzw_decode" <<'PY'
import struct, subprocess, sys
d, out = sys.argv[1], sys.argv[2]
def strips(path):
    b = open(path, "rb").read()
    e = "<" if b[:2] == b"II" else ">"
    off = struct.unpack(e + "I", b[4:8])[0]
    n = struct.unpack(e + "H", b[off:off + 2])[0]
    tags = {}
    for i in range(n):
        t, ty, c, v = struct.unpack(e + "HHII", b[off + 2 + 12 * i:off + 14 + 12 * i])
        if ty == 3 and c == 1:
            v &= 0xFFFF if e == "<" else v >> 16
        tags[t] = (ty, c, v)
    def values(t):
        ty, c, v = tags[t]
        if c == 1:
            return [v]
        size = 2 if ty == 3 else 4
        return list(struct.unpack(e + ("H" if ty == 3 else "I") * c, b[v:v + size * c]))
    return [b[o:o + n] for o, n in zip(values(273), values(279))], values(256)[0]
subprocess.run(["tiffcp", "-c", "lzw", d + "/rgb.tif", d + "/l.tif"], check=True)
s, w = strips(d + "/l.tif")
open(out + "/tiff_rgb.bin", "wb").write(bytes([7 << 2]) + struct.pack(">H", w * 3) + s[0])
subprocess.run(["tiffcp", "-c", "lzw", d + "/gray.tif", d + "/l.tif"], check=True)
s, w = strips(d + "/l.tif")
open(out + "/tiff_gray_skip.bin", "wb").write(bytes([7 << 2 | 1 << 5]) + struct.pack(">H", w) + s[0])
# GIF image data: LZW minimum code size, then the sub-blocks.
g = open(d + "/palette.gif", "rb").read()
i = g.index(b",")
flags = g[i + 9]
i += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
size = g[i]
open(out + "/gif_palette.bin", "wb").write(bytes([1 | 2 | (size - 1) << 2]) + struct.pack(">H", 30) + g[i + 1:])
PY
echo "seeds in $out/{tiff_read,exif_read,lzw_decode}"
