#!/usr/bin/env bash
# Runs the script client under Wine's cscript with the server registered, compares what it
# prints with the expected lines, and the files it had generated with wrapgencli's for the
# same options (the generation date masked).
#   run_client.sh <wine-run> <prefix> <wrapgen.exe> <wrapgencli.exe> <type library> <script> <expected> <work folder>
set -euo pipefail
wine_run=$1 prefix=$2 server=$3 console=$4 typelib=$5 script=$6 expected=$7 work=$8
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
run() { "$wine_run" --prefix "$prefix" "$@"; }
trap 'run "$server" /UnregServer || true' EXIT
rm -rf "$work"; mkdir -p "$work/script" "$work/events" "$work/console"
run "$server" /RegServer

actual=$(run cscript.exe //nologo "$(windows_path "$script")" "$(windows_path "$typelib")" \
  "$(windows_path "$work/script")" "$(windows_path "$work/events")" | tr -d '\r')
if [[ $actual != "$(cat "$expected")" ]]; then
  diff "$expected" <(printf '%s\n' "$actual") || true
  exit 1
fi
[[ -z $(ls -A "$work/events") ]] || { echo "script client: files written with writing to disk off" >&2; exit 1; }
run "$console" /ClashPrefix x_ /IDispatchOnly "$(windows_path "$typelib")" com.fix "$(windows_path "$work/console")"
mask() { for f in "$1"/*; do echo "== ${f##*/}"; tr -d '\r' <"$f" | sed 's/ Generated .*/ Generated (date)/'; done; }
if ! diff <(mask "$work/console") <(mask "$work/script") >/dev/null; then
  echo "script client: its files differ from wrapgencli's" >&2
  diff <(mask "$work/console") <(mask "$work/script") | head -20
  exit 1
fi
echo "script client: output and files as expected ($(ls "$work/script" | wc -l) files)"
