#!/usr/bin/python3
"""Parses BraxMk's bootstrap OBJREF with impacket's DCOM structures and checks every field."""
import base64
import struct
import subprocess
import sys

from impacket.dcerpc.v5 import dcomrt
from impacket.uuid import bin_to_string

dump = sys.argv[1]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


for binding, authenticated in [("127.0.0.1[1350]", False), ("127.0.0.1[1350]", True),
                               ("10.1.2.3[]", False), ("192.168.100.200[65535]", True)]:
    text = subprocess.run([dump, binding, "1" if authenticated else "0"], check=True,
                          capture_output=True, text=True).stdout.strip()
    check("prefix", text[:15], "objref:TUVPVwEA")
    check("closing colon", text[-1], ":")
    raw = base64.b64decode(text[len("objref:"):-1], validate=True)
    n = len(binding)
    check(f"{binding} size", len(raw), 82 + 2 * n)

    objref = dcomrt.OBJREF_STANDARD(raw)
    check("signature", objref["signature"], 0x574F454D)
    check("flags", objref["flags"], 1)
    check("iid", bin_to_string(objref["iid"]).upper(), "652F3880-2C14-11D4-B75F-204C4F4F5020")
    std = objref["std"]
    check("std.flags", std["flags"], 0x1000)
    check("std.cPublicRefs", std["cPublicRefs"], 0)
    check("oxid", std["oxid"].to_bytes(8, "little"), b"Braxonia")
    check("oid", std["oid"].to_bytes(8, "little"), b"TalkToMe")
    check("ipid", bytes(std["ipid"]), b"WhatsAllThisThen")

    # On the wire the dual string array has no NDR array header (impacket's
    # DUALSTRINGARRAY expects one), so its two size words are read here.
    area = objref["saResAddr"]
    entries, security_offset = struct.unpack_from("<HH", area)
    check("wNumEntries", entries, n + 7)
    check("wSecurityOffset", security_offset, n + 3)
    words = area[4:]
    check("words", len(words), 2 * entries)
    string_binding = dcomrt.STRINGBINDING(words)
    check("tower", string_binding["wTowerId"], 7)
    check("network address", str(string_binding["aNetworkAddr"]).rstrip("\x00"), binding)
    security = dcomrt.SECURITYBINDING(words[2 * security_offset:])
    check("authn", security["wAuthnSvc"], 10 if authenticated else 0)
    check("authz", security["Reserved"], 0xFFFF if authenticated else 0)

for f in failures:
    print(f)
print("impacket parse:", "FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
