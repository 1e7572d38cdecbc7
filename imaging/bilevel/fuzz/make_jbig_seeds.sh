#!/usr/bin/env bash
# Makes the seed corpus of the jbig_read fuzz target with jbigkit's encoders:
# T.85 streams from pbmtojbg85 and pbmtojbg (TPBON, LRLTWO, NEWLEN, COMMENT,
# SDRST, ATMOVE) and T.43 streams that wrap pbmtojbg's multi-plane BIEs in a
# T.43 head. Usage: make_jbig_seeds.sh [output folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$top/tests/fuzz/jbig_read}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, random
d = sys.argv[1]
random.seed(4)
def pbm(name, w, h, period):
    stride = (w + 7) // 8
    rows = bytearray()
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            if (x % period < 2 and y % 7 < 5) or random.random() < 0.03:
                row[x // 8] |= 0x80 >> (x % 8)
        rows += row
    open(f"{d}/{name}.pbm", "wb").write(b"P4\n%d %d\n" % (w, h) + bytes(rows))
def pgm(name, w, h):
    px = bytes(((x * 3 + y * 5) // 4 ^ (random.getrandbits(3))) & 0xFF
               for y in range(h) for x in range(w))
    open(f"{d}/{name}.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + px)
pbm("text", 97, 60, 9)
pbm("columns", 64, 40, 5)
pgm("gray", 40, 30)
PY

t85() { local name=$1; shift; "$@" "$work/$src.pbm" "$out/$name.jbg"; }
src=text
t85 t85_default pbmtojbg85
t85 t85_lrltwo pbmtojbg85 -p 64 -s 16
t85 t85_newlen pbmtojbg85 -Y 200 50
t85 t85_comment pbmtojbg85 -C fuzz -s 20
t85 t82_sdrst pbmtojbg -q -r -s 8
src=columns
t85 t85_atmove pbmtojbg85 -s 10
t85 t82_atmove pbmtojbg -q -m 8 -s 10

# T.43: FF A8, a header segment of the mode, the end segment, the BIE, FF A9.
t43() {
  local name=$1 mode=$2 b1=$3 b2=$4 b3=$5; shift 5
  "$@" "$work/gray.pgm" "$work/$name.bie"
  python3 - "$work/$name.bie" "$out/$name.jbg" "$mode" "$b1" "$b2" "$b3" <<'PY'
import sys
bie = open(sys.argv[1], "rb").read()
mode, b1, b2, b3 = (int(v) for v in sys.argv[3:7])
head = b"\xff\xa8\xff\xe1\x00\x12G3FAX\x00\x07\xcd\x00\xc8\x00" + bytes([mode, b1, b2, b3, 0])
end = b"\xff\xe1\x00\x08G3FAX\xff"
open(sys.argv[2], "wb").write(head + end + bie + b"\xff\xa9")
PY
}
t43 t43_gray 32 8 0 0 pbmtojbg -q -s 16
t43 t43_gray_planes 32 8 0 0 pbmtojbg -q -o 2 -p 8
