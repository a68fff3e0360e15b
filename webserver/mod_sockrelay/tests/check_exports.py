#!/usr/bin/env python3
"""Checks the 32-bit relay DLL with objdump: its only export is _proxy_init@0, and every
function of the interface table removes its own arguments (stdcall: ret with the bytes).
   check_exports.py <objdump> <mod_sockrelay.dll>"""
import re
import subprocess
import sys

# Function name (as the compiler decorates it) -> bytes of arguments its ret removes.
EXPECTED = {"proxy_init": 0, "OnSocketOpen": 8, "OnSocketMessage": 20, "OnSocketClose": 8}


def main():
    objdump, dll = sys.argv[1:3]
    failures = []
    headers = subprocess.run([objdump, "-p", dll], capture_output=True, text=True, check=True).stdout
    table = headers.split("[Ordinal/Name Pointer] Table", 1)
    exports = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", table[1], re.M) if len(table) == 2 else []
    if exports != ["_proxy_init@0"]:
        failures.append(f"exports {exports}, expected ['_proxy_init@0']")
    code = subprocess.run([objdump, "-d", dll], capture_output=True, text=True, check=True).stdout
    functions = re.split(r"\n(?=[0-9a-f]+ <)", code)
    for name, pops in EXPECTED.items():
        # The function itself (C name or mangled), not helpers that carry its name inside theirs.
        bodies = [f for f in functions if re.match(r"[0-9a-f]+ <(_%s|__ZN12_GLOBAL__N_1\d+%sE\w*)@\d+(\.cold)?>:"
                                                   % (name, name), f)]
        rets = [line for body in bodies for line in body.splitlines() if re.search(r"\tret\b", line)]
        want = "ret    $0x%x" % pops if pops else "ret"
        if not bodies or not rets:
            failures.append(f"{name}: not found")
        elif any(not re.search(r"\tret\s*" + (r"\$0x%x\s*$" % pops if pops else r"$"), r) for r in rets):
            failures.append(f"{name}: {rets} (expected {want})")
    for f in failures:
        print("FAIL:", f)
    print("exports check:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
