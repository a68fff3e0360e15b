#!/usr/bin/python3
"""Independent string-to-key for DES (the classic libdes algorithm), on pycryptodome's DES.

Writes one line per phrase: the phrase as hex, a blank, the 8 key bytes as hex.
    des_string_to_key.py OUTPUT
"""
import sys

from Cryptodome.Cipher import DES  # Debian names pycryptodome Cryptodome

PHRASES = [
    b"a",
    b"password",
    b"12345678",
    b"0123456789abcdef",           # exactly two 8-byte halves
    b"0123456789abcdefg",          # one byte into the third group
    b"The quick brown fox jumps over the lazy dog",
    bytes(range(1, 128)),
    b"test pass phrase of the template encoder, 58 printable chr\n\n",
]


def odd_parity(key):
    out = bytearray()
    for b in key:
        b &= 0xFE
        out.append(b | (bin(b).count("1") % 2 == 0))
    return bytes(out)


def reverse_bits(b):
    return int(f"{b:08b}"[::-1], 2)


def string_to_key(phrase):
    key = bytearray(8)
    for i, c in enumerate(phrase):
        if i % 16 < 8:
            key[i % 8] ^= (c << 1) & 0xFF
        else:
            key[7 - i % 8] ^= reverse_bits(c)
    key = odd_parity(key)
    # CBC checksum of the phrase under that key with the key as IV, last block zero-padded.
    padded = phrase + b"\0" * (-len(phrase) % 8)
    mac = DES.new(key, DES.MODE_CBC, iv=key).encrypt(padded)[-8:]
    return odd_parity(mac)


if __name__ == "__main__":
    with open(sys.argv[1], "w") as out:
        for p in PHRASES:
            out.write(f"{p.hex()} {string_to_key(p).hex()}\n")
