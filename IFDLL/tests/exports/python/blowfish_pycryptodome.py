"""Abif_Encode and Abif_Decode against pycryptodome's Blowfish in ECB mode:
the exports split blocks into little-endian halves, so each 4-byte half is
reversed before and after the published cipher."""
import ctypes
import random
import sys

try:
    from Cryptodome.Cipher import Blowfish
except ImportError:
    from Crypto.Cipher import Blowfish

from yarnstok_ctypes import load

KEY = bytes.fromhex("3E61C40D92B758")


def swap_halves(b):
    return b"".join(b[i:i + 4][::-1] for i in range(0, len(b), 4))


def main(library):
    lib = load(library)
    cipher = Blowfish.new(KEY, Blowfish.MODE_ECB)
    rng = random.Random(20100601)
    for n in range(1000):
        data = bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 300)))
        padded = data + b"\0" * (-len(data) % 8)
        expected = swap_halves(cipher.encrypt(swap_halves(padded))) if padded else b""
        out = ctypes.create_string_buffer(len(padded) + 8)
        got = lib.Abif_Encode(KEY, len(KEY), out, data, len(data))
        assert got == len(padded), (n, got, len(padded))
        assert out.raw[:len(padded)] == expected, n
        back = ctypes.create_string_buffer(len(padded) + 8)
        lib.Abif_Decode(KEY, len(KEY), back, out, len(data))
        assert back.raw[:len(padded)] == padded, n
    print("ok 1000 buffers")


if __name__ == "__main__":
    main(sys.argv[1])
