#!/usr/bin/env bash
# pageencoder.exe itself under 32-bit Wine: exit codes, the pass phrase setting, and the
# message texts, which reach standard error when no desktop can show a box.
#   pageencoder_program_test.sh WINE_RUN PREFIX PAGEENCODER_EXE
set -uo pipefail
wine_run=$1 prefix=$2 exe=$3
work=$(mktemp -d "$PWD/program-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {  # check WHAT EXPECTED_RC EXPECTED_STDERR_FRAGMENT -- ARGS...
  local what=$1 rc_want=$2 text=$3; shift 4
  "$wine_run" --prefix "$prefix" "$exe" "$@" >out.txt 2>err.txt
  local rc=$?
  if [[ $rc != "$rc_want" ]] || { [[ -n $text ]] && ! grep -qF -- "$text" err.txt; }; then
    echo "FAIL $what: exit $rc (want $rc_want)"; sed 's/^/  stderr: /' err.txt; failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}
printf 'template <zq:page/>\n' >page.zqm
mkdir -p out

check "usage" 1 "Usage:	pageencoder infile [outfile]" --
check "no pass phrase" 1 "The template pass phrase is not configured" -- page.zqm out\\page.enc /v 2
ZQ_PAGEENCODER_PASSPHRASE_FILE=absent.txt check "named pass-phrase file missing" 1 \
  "\"absent.txt\" named by ZQ_PAGEENCODER_PASSPHRASE_FILE does not exist" -- page.zqm out\\page.enc /v 2
: >empty.txt
ZQ_PAGEENCODER_PASSPHRASE_FILE=empty.txt check "empty pass-phrase file" 1 "\"empty.txt\" is empty" -- page.zqm out\\page.enc /v 2
printf 'program test pass phrase, not the one of any server......\n\n' >phrase.txt
export ZQ_PAGEENCODER_PASSPHRASE_FILE=phrase.txt
check "wrong switch" 1 "An incorrect switch was passed" -- page.zqm /x /v 2
check "missing input" 1 "does not exist" -- missing.zqm out\\x.enc /v 2
check "encode one file" 0 "" -- page.zqm out\\page.enc /v 2
head -c 53 out/page.enc | grep -q "New Version" || { echo "FAIL output is not format 2"; failures=$((failures + 1)); }
grep -q "pass phrase" out/page.enc && { echo "FAIL the pass phrase shows in the output"; failures=$((failures + 1)); }
check "encoded input refused" 1 "could not be encrypted" -- out\\page.enc out\\again.enc /v 1
# Without a desktop the in-place question cannot be answered: the originals stay.
check "in-place question" 1 "Do you want to continue?" -- page.zqm /v 1
grep -q "^template" page.zqm || { echo "FAIL in-place without an answer changed the file"; failures=$((failures + 1)); }
check "in place, quiet" 0 "" -- page.zqm /q /v 1
head -c 28 page.zqm | grep -q "Oskiver Zarqu Ellon Template" || { echo "FAIL not encoded in place"; failures=$((failures + 1)); }
echo "$failures program checks failed"
exit $((failures != 0))
