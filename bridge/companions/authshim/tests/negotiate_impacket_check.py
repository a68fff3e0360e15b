#!/usr/bin/python3
"""Runs authshim's negotiate step under Wine and parses the token with impacket's NTLM
structures: signature, message type and the flags an NTLM NEGOTIATE must carry."""
import subprocess
import sys

from impacket import ntlm

command = sys.argv[1:]
run = subprocess.run(command, capture_output=True, text=True, timeout=120)
print(run.stdout, run.stderr, sep="")
lines = dict(line.split(" ", 1) for line in run.stdout.splitlines() if " " in line)
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


check("exit code", run.returncode, 0)
check("context field", lines.get("context"), "set")
raw = bytes.fromhex(lines.get("token", ""))
if len(raw) < 32:
    failures.append(f"token of {len(raw)} bytes is too short for a NEGOTIATE")
else:
    message = ntlm.NTLMAuthNegotiate()
    message.fromString(raw)
    # impacket's structure holds the signature as a constant: compare the bytes themselves.
    check("signature", raw[:8], b"NTLMSSP\x00")
    check("message type", message["message_type"], 1)
    flags = message["flags"]
    check("negotiates NTLM", bool(flags & ntlm.NTLMSSP_NEGOTIATE_NTLM), True)
    check("names a character set", bool(flags & (ntlm.NTLMSSP_NEGOTIATE_UNICODE | ntlm.NTLM_NEGOTIATE_OEM)), True)
    for name, offset, length in [("domain", message["domain_offset"], message["domain_len"]),
                                 ("host", message["host_offset"], message["host_len"])]:
        check(f"{name} field inside the token", offset + length <= len(raw), True)
    print(f"NEGOTIATE of {len(raw)} bytes, flags 0x{flags:08x}")

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
