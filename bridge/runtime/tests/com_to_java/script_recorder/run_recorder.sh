#!/usr/bin/env bash
# Runs the VBScript and JScript clients under Wine's cscript against the recorder (registered
# by regsvr32) and compares what each script printed and what the recorder wrote down with
# the kept files <lang>.out and recordings/<lang>.txt. ZQ_UPDATE_RECORDINGS=1 writes them.
#   run_recorder.sh <wine-run> <prefix> <recorder dll> <folder>
set -euo pipefail
wine_run=$1 prefix=$2 recorder=$3 folder=$4
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
run() { "$wine_run" --prefix "$prefix" "$@"; }
work=$(mktemp -d)
cleanup() { run regsvr32.exe /s /u "$(windows_path "$recorder")" || true; rm -rf "$work"; }
trap cleanup EXIT
run regsvr32.exe /s "$(windows_path "$recorder")"
status=0
for lang in vbs js; do
  export ZQ_RECORDING; ZQ_RECORDING=$(windows_path "$work/$lang.txt")
  run cscript.exe //nologo "$(windows_path "$folder/recorder.$lang")" | tr -d '\r' > "$work/$lang.out"
  if [[ ${ZQ_UPDATE_RECORDINGS:-} == 1 ]]; then
    cp "$work/$lang.out" "$folder/$lang.out"
    cp "$work/$lang.txt" "$folder/recordings/$lang.txt"
  fi
  diff "$folder/$lang.out" "$work/$lang.out" || { echo "$lang: the script printed something else"; status=1; }
  diff "$folder/recordings/$lang.txt" "$work/$lang.txt" || { echo "$lang: the recording changed"; status=1; }
done
[[ $status == 0 ]] && echo "script clients: output and recordings as kept"
exit $status
