#!/usr/bin/python3
"""Independent reader of encoded templates (both formats), on pycryptodome's DES.

Prints one line: version, custom header, timestamp and template, each as hex ("-" when empty).
    decode_template.py PASSPHRASE_FILE ENCODED_FILE
"""
import hashlib
import sys

from Cryptodome.Cipher import DES  # Debian names pycryptodome Cryptodome

from des_string_to_key import string_to_key

HEADER = b"Oskiver Zarqu Ellon Template\nHeader Size: "


def decipher(key, data):
    whole = len(data) - len(data) % 8
    plain = DES.new(key, DES.MODE_ECB).decrypt(data[:whole])
    return plain + bytes(b ^ ((whole + i) & 0xFF) for i, b in enumerate(data[whole:]))


def number(data, pos):
    field = data[pos:pos + 11]
    assert field[10:] == b"\n" and field[:10] == str(int(field[:10])).encode().ljust(10), field
    return int(field[:10]), pos + 11


def main():
    key = string_to_key(open(sys.argv[1], "rb").read())
    data = open(sys.argv[2], "rb").read()
    assert data.startswith(HEADER)
    if data[42:53] == b"New Version":
        body = data[69:]
        assert hashlib.md5(body).digest() == data[53:69], "digest"
        inner = decipher(key, body)
        assert inner.startswith(b"Version Number")
        n, pos = number(inner, 14)
        assert (n, inner[pos:pos + 1]) == (1, b"2")
        n, pos = number(inner, pos + 1)
        stamp, pos = inner[pos:pos + n], pos + n
        n, pos = number(inner, pos)
        custom, pos = inner[pos:pos + n], pos + n
        assert inner[pos] == 0x1A
        version, template = 2, inner[pos + 1:]
    else:
        size, pos = number(data, 42)
        assert data[size - 1] == 0x1A
        version, stamp, custom, template = 1, b"", data[pos:size - 1], decipher(key, data[size:])
    print(version, *(x.hex() or "-" for x in (custom, stamp, template)))


main()
