#!/usr/bin/env bash
# Runs the script client under Wine's cscript with both servers registered by regsvr32,
# and compares what it prints with the expected lines ("@ name" stands for the lines of
# expected/name.txt).
#   run_client.sh <wine-run> <prefix> <inspector dll> <fixture dll> <script> <expected> <expected folder>
set -euo pipefail
wine_run=$1 prefix=$2 inspector=$3 fixture=$4 script=$5 expected=$6 folder=$7
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
run() { "$wine_run" --prefix "$prefix" "$@"; }

unregister() {
  run regsvr32.exe /s /u "$(windows_path "$fixture")" || true
  run regsvr32.exe /s /u "$(windows_path "$inspector")" || true
}
trap unregister EXIT
run regsvr32.exe /s "$(windows_path "$inspector")"
run regsvr32.exe /s "$(windows_path "$fixture")"

actual=$(run cscript.exe //nologo "$(windows_path "$script")" | tr -d '\r')
wanted=$(while IFS= read -r line; do
  if [[ $line == "@ "* ]]; then cat "$folder/${line#@ }.txt"; else printf '%s\n' "$line"; fi
done < "$expected")
if [[ $actual != "$wanted" ]]; then
  diff <(printf '%s\n' "$wanted") <(printf '%s\n' "$actual") || true
  exit 1
fi
echo "script client: output as expected"
