#!/usr/bin/env bash
# Starts the probe tool through a relative path from another folder that holds a decoy
# library: it must find the one next to itself; without it, it must fail as
# vmregistrarcli does (text on standard output, exit code 1).
#   relative_start.sh <probe> <english library> <decoy library> [emulator...] [platform layer]
set -euo pipefail
probe=$1 english=$2 decoy=$3
shift 3
read -r -a emulator <<<"${1:-}"
platform=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zqrelative.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tool" "$work/elsewhere"
cp "$probe" "$work/tool/"
[[ -z $platform ]] || cp "$platform" "$work/tool/"  # the Linux build's tools carry it beside them
cp "$decoy" "$work/elsewhere/zqprobeenglishtoolstrings.dll"
cp "$decoy" "$work/elsewhere/zqprobejapanesetoolstrings.dll"
cd "$work/elsewhere"
name=$(basename "$probe")

set +e
out=$(LC_ALL=C "${emulator[@]}" "../tool/$name" | tr -d '\r')
rc=$?
set -e
expected="vmregistrarcli Resource DLL not found errno=[126]."
[[ $rc == 1 && $out == "$expected" ]] || { echo "without a library: rc=$rc out=[$out]"; exit 1; }

cp "$english" "$work/tool/zqprobeenglishtoolstrings.dll"
out=$(LC_ALL=C "${emulator[@]}" "../tool/$name" | tr -d '\r')
[[ $out == "english library" ]] || { echo "found [$out] instead of the library next to the tool"; exit 1; }
echo "relative start: ok"
