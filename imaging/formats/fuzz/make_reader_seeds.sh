#!/usr/bin/env bash
# Makes the seed corpora of the format readers' fuzz targets from the tools
# that write those formats: cals_header (ImageMagick), sunras_read (netpbm's
# pnmtorast, ImageMagick, and a 24-bit coded file from Python), png_header
# (Pillow, pamtopng, and chunks from Python), edmics_header (Python: no
# maker can be run) and gif_read (ppmtogif, ImageMagick, Pillow).
# The sunras_read and gif_read inputs begin with a byte that chooses the
# lines to skip (and to read).
# Usage: make_reader_seeds.sh [tests/fuzz folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$top/tests/fuzz}
py=/usr/bin/python3
[ -x "$py" ] || py=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"/{cals_header,sunras_read,png_header,edmics_header,gif_read}

"$py" - "$work" <<'PY'
import struct, sys
d = sys.argv[1]
w, h = 21, 9
open(d + '/in.pbm', 'wb').write(b'P4\n%d %d\n' % (w, h) + bytes(
    (0x5A ^ (y * 17)) & 255 for y in range(h) for x in range((w + 7) // 8)))
open(d + '/in.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + bytes(
    (x * 12 + y * 5) & 255 for y in range(h) for x in range(w)))
open(d + '/in.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + bytes(
    (x * 12 + y * 31 + c * 90) & 255 for y in range(h) for x in range(w) for c in range(3)))
PY

# CALS: MMR pages of two sizes.
convert "$work/in.pbm" -density 300 "CALS:$out/cals_header/convert.cal"
convert "$work/in.pbm" -resize 300% -density 200 "CALS:$out/cals_header/convert_large.cal"

# Sun raster: a skip byte, then the file.
sun() {
  local name=$1 skip=$2 file=$3
  { printf "\\x$(printf %02x "$skip")"; cat "$file"; } >"$out/sunras_read/$name.ras"
}
pnmtorast -standard "$work/in.pbm" >"$work/a.ras" 2>/dev/null; sun pbm_standard 0 "$work/a.ras"
pnmtorast -rle "$work/in.pbm" >"$work/a.ras" 2>/dev/null; sun pbm_rle 1 "$work/a.ras"
pnmtorast -rle "$work/in.pgm" >"$work/a.ras" 2>/dev/null; sun pgm_map_rle 0 "$work/a.ras"
pnmtorast -standard "$work/in.ppm" >"$work/a.ras" 2>/dev/null; sun ppm_standard 2 "$work/a.ras"
convert "$work/in.ppm" "SUN:$work/a.ras"; sun ppm_convert 0 "$work/a.ras"
convert "$work/in.ppm" -alpha on "SUN:$work/a.ras"; sun ppm_alpha_convert 3 "$work/a.ras"
"$py" - "$work/a.ras" <<'PY'
import struct, sys
w, h = 5, 3
data = bytes([0x80, 0x00, 0x80, 0x03, 0x41]) + bytes(range(40))
open(sys.argv[1], 'wb').write(struct.pack('>8I', 0x59A66A95, w, h, 24, len(data), 2, 0, 0) + data)
PY
sun bgr24_coded 0 "$work/a.ras"

# PNG.
"$py" - "$out/png_header" <<'PY'
import struct, sys, zlib
from PIL import Image
d = sys.argv[1]
im = Image.new('P', (13, 5))
im.putdata([k % 16 for k in range(65)])
im.putpalette([v for k in range(16) for v in (k * 16, 255 - k * 16, k)])
im.save(d + '/pillow_pal4.png', bits=4)
Image.new('1', (13, 5), 1).save(d + '/pillow_gray1.png')
Image.new('RGB', (13, 5), (1, 2, 3)).save(d + '/pillow_rgb_dpi.png', dpi=(300, 300))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
head = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 3, 16, 6, 0, 0, 0))
rows = b''.join(b'\0' + bytes(32) for _ in range(3))
open(d + '/chunks_rgba16.png', 'wb').write(
    head + chunk(b'bKGD', struct.pack('>3H', 1, 2, 3)) + chunk(b'gAMA', struct.pack('>I', 45455)) +
    chunk(b'tEXt', b'Title\0seed') + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
pamtopng "$work/in.pgm" >"$out/png_header/pamtopng_gray.png" 2>/dev/null

# EDMICS: the two run-length heads and the MMR descriptors.
"$py" - "$out/edmics_header" <<'PY'
import struct, sys
d = sys.argv[1]
open(d + '/rlc.rlc', 'wb').write(b'RLC\0' + struct.pack('>IHHII', 7, 9, 21, 0x1012C, 2) +
                                  bytes(16) + struct.pack('>I', 8) + bytes(20))
open(d + '/sane.rlc', 'wb').write(b'Sane' + struct.pack('>HH', 9, 21) + bytes(262) +
                                   struct.pack('>H', 200) + bytes(272))
mmr = struct.pack('>HH', 0xFFFF, 1) + bytes(40) + struct.pack('>HHI', 1, 0, 132) + bytes(80)
mmr += struct.pack('>HH', 0xFFFE, 1) + bytes(464) + struct.pack('>II', 476, 0)
mmr += struct.pack('>HHHhhH', 0xFFFD, 1, 0, 0, 118, 2) + bytes(100)
mmr += struct.pack('>IIIii', 132, 0, 0, 9, 21) + bytes(20)
open(d + '/mmr.mmr', 'wb').write(mmr)
PY

# GIF: plain and interlaced, global and local tables, two colours; a byte
# first that chooses the lines to skip (low half) and to read (high half, 0
# all of them).
gif() {
  local name=$1 select=$2 file=$3
  { printf "\\x$(printf %02x "$select")"; cat "$file"; } >"$out/gif_read/$name.gif"
}
ppmtogif "$work/in.ppm" >"$work/a.gif" 2>/dev/null; gif ppmtogif 0 "$work/a.gif"
ppmtogif -interlace "$work/in.ppm" >"$work/a.gif" 2>/dev/null; gif ppmtogif_interlace 3 "$work/a.gif"
convert "$work/in.pbm" -interlace GIF "$work/a.gif"; gif convert_bilevel_interlace 0x21 "$work/a.gif"
"$py" - "$work/a.gif" <<'PY'
import sys
from PIL import Image
im = Image.new('P', (11, 7))
im.putdata([(x * y) % 5 for y in range(7) for x in range(11)])
im.putpalette([v for k in range(5) for v in (k * 50, 0, 255 - k * 50)])
im.save(sys.argv[1])
PY
gif pillow_palette 0 "$work/a.gif"
