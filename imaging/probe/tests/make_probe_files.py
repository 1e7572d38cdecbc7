# Pictures for the probe's peers, and the files of formats no installed tool
# writes: PNG through Pillow, EDMICS RLC and MMR heads, and a colour-fax JPEG
# (a G3FAX segment put in front of a stream cjpeg made and exiftool stripped
# of its JFIF segment).
# Usage: make_probe_files.py <folder>; the fax file needs <folder>/nojfif_gray.jpg.
import struct, sys
from PIL import Image

d = sys.argv[1]
step = sys.argv[2] if len(sys.argv) > 2 else 'pictures'

if step == 'pictures':
    w, h = 61, 43
    rgb = bytes((x * 12 + y * 31 + c * 90 + x * y * (c + 1)) & 255 for y in range(h) for x in range(w) for c in range(3))
    open(d + '/in.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rgb)
    w, h = 29, 19
    rgb = bytes((x * 40 + c * 70) & 255 for y in range(h) for x in range(w) for c in range(3))
    open(d + '/small.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rgb)
    w, h = 37, 29
    gray = bytes((x * 7 + y * 5) & 255 for y in range(h) for x in range(w))
    open(d + '/in.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + gray)
    # Mostly white with a few strokes, so that pnmtorast -rle finds runs.
    w, h = 45, 33
    stride = (w + 7) // 8
    rows = bytearray()
    for y in range(h):
        row = bytearray(stride)
        if y % 11 == 0:
            for x in range(w):
                row[x // 8] |= 0x80 >> (x % 8)
        rows += row
    open(d + '/in.pbm', 'wb').write(b'P4\n%d %d\n' % (w, h) + bytes(rows))
    Image.new('RGB', (23, 17), (1, 2, 3)).save(d + '/pillow.png', dpi=(300, 300))
    # EDMICS RLC: 9 lines of 21 pixels at 300 dpi (the resolution in the
    # low half of the third word).
    open(d + '/edmics.rlc', 'wb').write(b'RLC\0' + struct.pack('>IHHII', 7, 9, 21, 0x1012C, 2) +
                                        bytes(16) + struct.pack('>I', 8) + bytes(20))
    # EDMICS MMR: the three descriptors, 118 dots per centimetre, 9 x 21.
    mmr = struct.pack('>HH', 0xFFFF, 1) + bytes(40) + struct.pack('>HHI', 1, 0, 132) + bytes(80)
    mmr += struct.pack('>HH', 0xFFFE, 1) + bytes(464) + struct.pack('>II', 476, 0)
    mmr += struct.pack('>HHHhhH', 0xFFFD, 1, 0, 0, 118, 2) + bytes(100)
    mmr += struct.pack('>IIIii', 132, 0, 0, 9, 21) + bytes(20)
    open(d + '/edmics.mmr', 'wb').write(mmr)
elif step == 'fax':
    data = open(d + '/nojfif_gray.jpg', 'rb').read()
    assert data[:2] == b'\xff\xd8' and data[2:4] != b'\xff\xe0'
    body = b'G3FAX\0' + struct.pack('>HH', 1994, 200)
    app1 = b'\xff\xe1' + struct.pack('>H', len(body) + 2) + body
    open(d + '/fax.jpg', 'wb').write(data[:2] + app1 + data[2:])
