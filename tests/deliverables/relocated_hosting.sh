#!/usr/bin/env bash
# The Linux hosting runs from a copy anywhere: copies the hosted folder to a fresh folder
# and, without LD_LIBRARY_PATH, registers and lists a JVM with vmregistrarcli, reads the
# registry file with zqregdump and starts a jar with serverlauncher (the copy's parent is the
# launcher's home folder).
#   relocated_hosting.sh <hosted folder> <application jar> <JDK home>
set -euo pipefail
hosted=$1 jar=$2 jdk=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zqhosted.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$hosted" "$work/bin"
unset LD_LIBRARY_PATH
export ZQ_REGISTRY=$work/registry

fail() { echo "$*" >&2; exit 1; }

# Every program and library looks for its neighbours beside itself only.
for f in "$work"/bin/*; do
  [[ $(file -b "$f") == ELF* ]] || continue
  paths=$(readelf -d "$f" | sed -n -E 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]/\2/p')
  [[ -z $paths || $paths == '$ORIGIN' ]] || fail "$(basename "$f") looks for libraries in $paths"
done

out=$("$work/bin/vmregistrarcli" /native Relocated "java -version") || fail "registration failed: $out"
out=$("$work/bin/vmregistrarcli" /list) || fail "/list failed: $out"
grep -qx '/native Relocated "java -version" *' <<<"$out" || fail "/list does not show the registration: [$out]"
echo "$out"
out=$("$work/bin/zqregdump" "$ZQ_REGISTRY" 'HKLM\Software\Orvik\BraxMkr\Relocated') || fail "zqregdump failed: $out"
grep -qx '\[HKEY_LOCAL_MACHINE\\Software\\Orvik\\BraxMkr\\Relocated\]' <<<"$out" || fail "zqregdump: [$out]"
grep -qx 'jvmLaunchCommand=java -version' <<<"$out" || fail "zqregdump shows no launch command: [$out]"

mkdir "$work/lib"
cp "$jar" "$work/lib/serverlauncher.jar"
printf 'java.home=%s\n' "$jdk" >"$work/bin/jvm.config"
out=$(ASAN_OPTIONS=handle_segv=0:detect_leaks=0:allow_user_segv_handler=1 "$work/bin/serverlauncher" start relocated 2>&1) \
  || fail "serverlauncher failed: $out"
grep -qx 'main ran \[start, relocated\]' <<<"$out" || fail "the jar's main did not run: [$out]"
echo "relocated hosting: ok"
